#include "engine/vector/OVVectorMath.h"

#include "engine/vector/OVVectorKernels.h"

#include <atomic>

namespace
{
const OVVectorKernels& kernelsFor (OVVectorMath::InstructionSet set) noexcept
{
    switch (set)
    {
        case OVVectorMath::InstructionSet::avx512:
            return ovAvx512Kernels;
        case OVVectorMath::InstructionSet::avx2:
            return ovAvx2Kernels;
        case OVVectorMath::InstructionSet::sse2:
        default:
            return ovSse2Kernels;
    }
}

OVVectorMath::InstructionSet findWidest() noexcept
{
    // Called during static initialisation as well, possibly before the compiler's own run-time
    // has read the processor's features.
    __builtin_cpu_init();

    // The C library's wide functions fall back on the next narrower set where the processor lacks
    // a feature of their own, so each set needs the one below it too.
    const auto hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");

    if (hasAvx2 && __builtin_cpu_supports ("avx512f"))
        return OVVectorMath::InstructionSet::avx512;

    return hasAvx2 ? OVVectorMath::InstructionSet::avx2 : OVVectorMath::InstructionSet::sse2;
}

const OVVectorMath::InstructionSet widestSet = findWidest();

// Read on the audio thread for every array; changed only by use().
std::atomic<OVVectorMath::InstructionSet> activeSet { widestSet };

const OVVectorKernels& activeKernels() noexcept
{
    return kernelsFor (activeSet.load (std::memory_order_relaxed));
}
} // namespace

OVVectorMath::InstructionSet OVVectorMath::widest() noexcept { return widestSet; }

bool OVVectorMath::canRun (InstructionSet set) noexcept { return set <= widestSet; }

OVVectorMath::InstructionSet OVVectorMath::active() noexcept { return activeSet.load(); }

bool OVVectorMath::use (InstructionSet set) noexcept
{
    if (! canRun (set))
        return false;

    activeSet.store (set);
    return true;
}

void OVVectorMath::log10 (const double* in, double* out, int count) noexcept { activeKernels().log10 (in, out, count); }

void OVVectorMath::log10 (const float* in, float* out, int count) noexcept { activeKernels().log10f (in, out, count); }

void OVVectorMath::exp10 (const double* in, double* out, int count) noexcept { activeKernels().exp10 (in, out, count); }
