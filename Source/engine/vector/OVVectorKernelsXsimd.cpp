// Windows' C runtime has no vector maths; there xsimd's (header-only, so it builds wherever the
// compiler does) serves. This file is compiled once for each instruction set, with that set
// enabled, and defines the table of the widest set the compiler was given. xsimd's functions are
// within a few units in the last place, as libmvec's are, so a render differs from Linux's by far
// less than a sample's last bit.

#include "engine/vector/OVVectorKernels.h"

#include <xsimd/xsimd.hpp>

namespace
{
#if defined(__AVX512F__)
using Architecture = xsimd::avx512f;
#define OV_KERNEL_TABLE avx512Kernels
#elif defined(__AVX2__) && defined(__FMA__)
using Architecture = xsimd::fma3<xsimd::avx2>;
#define OV_KERNEL_TABLE avx2Kernels
#else
using Architecture = xsimd::sse2;
#define OV_KERNEL_TABLE sse2Kernels
#endif

template <typename Value>
struct Lanes
{
    using Scalar = Value;
    using Batch = xsimd::batch<Value, Architecture>;
    static constexpr int width = (int) Batch::size;
    static Batch load (const Value* p) noexcept { return Batch::load_unaligned (p); }
    static void store (Value* p, Batch v) noexcept { v.store_unaligned (p); }
};

template <typename Value>
xsimd::batch<Value, Architecture> log10Of (xsimd::batch<Value, Architecture> v) noexcept
{
    return xsimd::log10 (v);
}

xsimd::batch<double, Architecture> exp10Of (xsimd::batch<double, Architecture> v) noexcept { return xsimd::exp10 (v); }

void log10 (const double* in, double* out, int count) noexcept { mapLanes<Lanes<double>> (log10Of<double>, in, out, count); }
void log10f (const float* in, float* out, int count) noexcept { mapLanes<Lanes<float>> (log10Of<float>, in, out, count); }
void exp10 (const double* in, double* out, int count) noexcept { mapLanes<Lanes<double>> (exp10Of, in, out, count); }
} // namespace

namespace ov
{
const OVVectorKernels OV_KERNEL_TABLE { log10, log10f, exp10 };
} // namespace ov
