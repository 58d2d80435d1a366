// Compiled with AVX-512 enabled; only called on processors that have it.

#include "engine/vector/OVVectorKernels.h"

#include <immintrin.h>

extern "C"
{
    __m512d _ZGVeN8v_log10 (__m512d);
    __m512 _ZGVeN16v_log10f (__m512);
    __m512d _ZGVeN8v_exp10 (__m512d);
}

namespace
{
struct Doubles
{
    using Scalar = double;
    static constexpr int width = 8;
    // Unaligned access, since neither the callers' arrays nor the padding buffer in mapLanes
    // promises 64-byte alignment.
    static __m512d load (const double* p) noexcept { return _mm512_loadu_pd (p); }
    static void store (double* p, __m512d v) noexcept { _mm512_storeu_pd (p, v); }
};

struct Floats
{
    using Scalar = float;
    // A full run of 64 samples takes four vectors of floats, or eight of doubles, with no padding.
    static constexpr int width = 16;
    static __m512 load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, __m512 v) noexcept { _mm512_storeu_ps (p, v); }
};

void log10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVeN8v_log10, in, out, count); }
void log10f (const float* in, float* out, int count) noexcept { mapLanes<Floats> (_ZGVeN16v_log10f, in, out, count); }
void exp10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVeN8v_exp10, in, out, count); }
} // namespace

namespace ov
{
// The extern declaration in the header gives this table external linkage; a const at namespace
// scope would otherwise be local to this file and other files could not link to it.
const OVVectorKernels avx512Kernels { log10, log10f, exp10 };
} // namespace ov
