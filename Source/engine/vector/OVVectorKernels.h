#pragma once

/** The array functions of one instruction set. Each set's functions are compiled in a source
    file of their own, with that set enabled (OVVectorKernelsSse2.cpp, ...Avx2.cpp, ...Avx512.cpp
    with libmvec; on Windows OVVectorKernelsXsimd.cpp, once for each set); OVVectorMath picks the
    table that the processor can run. */
struct OVVectorKernels
{
    void (*log10) (const double* in, double* out, int count) noexcept;
    void (*log10f) (const float* in, float* out, int count) noexcept;
    void (*exp10) (const double* in, double* out, int count) noexcept;
};

namespace ov
{
extern const OVVectorKernels sse2Kernels;
extern const OVVectorKernels avx2Kernels;
extern const OVVectorKernels avx512Kernels;
} // namespace ov

// Everything below has internal linkage: code compiled for a wide instruction set must never be
// shared with, or chosen by the linker for, code that runs on any processor. For the same reason
// the kernel files include no other header with inline functions, except xsimd's, all of which
// the compiler inlines: the Windows tests check that its objects leave no function out of line
// for the linker to share.
namespace
{
/** Applies a vector function to an array, one vector of Lanes::width values at a time. A last,
    partial vector is padded with ones, which every function takes on its fast path. */
template <typename Lanes, typename Function>
void mapLanes (Function function, const typename Lanes::Scalar* in, typename Lanes::Scalar* out, int count) noexcept
{
    using Scalar = typename Lanes::Scalar;
    int i = 0;

    for (; i + Lanes::width <= count; i += Lanes::width)
        Lanes::store (out + i, function (Lanes::load (in + i)));

    if (i == count)
        return;

    Scalar padded[Lanes::width];

    for (int lane = 0; lane < Lanes::width; ++lane)
        padded[lane] = i + lane < count ? in[i + lane] : Scalar (1);

    Lanes::store (padded, function (Lanes::load (padded)));

    for (int lane = 0; i + lane < count; ++lane)
        out[i + lane] = padded[lane];
}
} // namespace
