// Compiled with AVX2 and FMA enabled; only called on processors that have it.

#include "engine/vector/OVVectorKernels.h"

#include <immintrin.h>

// C linkage keeps these names unmangled, so that they link to libmvec's symbols: d marks the AVX2
// variants, N4v and N8v the unmasked ones taking four or eight lanes.
extern "C"
{
    __m256d _ZGVdN4v_log10 (__m256d);
    __m256 _ZGVdN8v_log10f (__m256);
    __m256d _ZGVdN4v_exp10 (__m256d);
}

namespace
{
struct Doubles
{
    using Scalar = double;
    // Must equal the lanes of the functions used with it. Ten doubles go as two full vectors, then
    // the last two values padded with two ones.
    static constexpr int width = 4;
    static __m256d load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, __m256d v) noexcept { _mm256_storeu_pd (p, v); }
};

struct Floats
{
    using Scalar = float;
    static constexpr int width = 8;
    static __m256 load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, __m256 v) noexcept { _mm256_storeu_ps (p, v); }
};

void log10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVdN4v_log10, in, out, count); }
void log10f (const float* in, float* out, int count) noexcept { mapLanes<Floats> (_ZGVdN8v_log10f, in, out, count); }
void exp10 (const double* in, double* out, int count) noexcept { mapLanes<Doubles> (_ZGVdN4v_exp10, in, out, count); }
} // namespace

namespace ov
{
// The order is that of the struct's fields; log10 and exp10 share a type, so swapping them would
// still compile.
const OVVectorKernels avx2Kernels { log10, log10f, exp10 };
} // namespace ov
