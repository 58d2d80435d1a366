#include "engine/vector/OVVectorMath.h"

#include "engine/vector/OVVectorKernels.h"

namespace
{
const OVVectorKernels& kernelsFor (OVVectorMath::InstructionSet set) noexcept
{
    switch (set)
    {
        case OVVectorMath::InstructionSet::avx512:
            return ov::avx512Kernels;
        case OVVectorMath::InstructionSet::avx2:
            return ov::avx2Kernels;
        case OVVectorMath::InstructionSet::sse2:
        default:
            return ov::sse2Kernels;
    }
}

OVVectorMath::InstructionSet findWidest() noexcept
{
    // Possibly called during static initialisation, before the compiler's own run-time has read
    // the processor's features.
    __builtin_cpu_init();

    // The C library's wide functions fall back on the next narrower set where the processor lacks
    // a feature of their own, so each set needs the one below it too.
    const auto hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");

    if (hasAvx2 && __builtin_cpu_supports ("avx512f"))
        return OVVectorMath::InstructionSet::avx512;

    return hasAvx2 ? OVVectorMath::InstructionSet::avx2 : OVVectorMath::InstructionSet::sse2;
}

} // namespace

OVVectorMath::InstructionSet OVVectorMath::widest() noexcept
{
    // Found once: the processor's features do not change while the plug-in runs.
    static const auto widestSet = findWidest();
    return widestSet;
}

bool OVVectorMath::canRun (InstructionSet set) noexcept { return set <= widest(); }

OVVectorMath::OVVectorMath() noexcept
    : OVVectorMath (widest()) {}

OVVectorMath::OVVectorMath (InstructionSet set) noexcept
    : instructionSet (canRun (set) ? set : widest()), kernels (&kernelsFor (instructionSet))
{
}

void OVVectorMath::log10 (const double* in, double* out, int count) const noexcept { kernels->log10 (in, out, count); }

void OVVectorMath::log10 (const float* in, float* out, int count) const noexcept { kernels->log10f (in, out, count); }

void OVVectorMath::exp10 (const double* in, double* out, int count) const noexcept { kernels->exp10 (in, out, count); }
