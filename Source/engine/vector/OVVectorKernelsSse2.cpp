// Every x86-64 processor runs these: SSE2 is part of the architecture. The C library picks
// its SSE4.1 code where the processor has it.

#include "engine/vector/OVVectorKernels.h"

#include <immintrin.h>

extern "C"
{
    __m128d _ZGVbN2v_log10 (__m128d);
    __m128 _ZGVbN4v_log10f (__m128);
    __m128d _ZGVbN2v_exp10 (__m128d);
}

namespace
{
struct Doubles
{
    using Scalar = double;
    static constexpr int width = 2;
    static __m128d load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static void store (double* p, __m128d v) noexcept { _mm_storeu_pd (p, v); }
};

struct Floats
{
    using Scalar = float;
    static constexpr int width = 4;
    static __m128 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, __m128 v) noexcept { _mm_storeu_ps (p, v); }
};

void log10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVbN2v_log10, in, out, count); }
void log10f (const float* in, float* out, int count) noexcept { mapLanes<Floats> (_ZGVbN4v_log10f, in, out, count); }
void exp10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVbN2v_exp10, in, out, count); }
} // namespace

namespace ov
{
const OVVectorKernels sse2Kernels { log10, log10f, exp10 };
} // namespace ov
