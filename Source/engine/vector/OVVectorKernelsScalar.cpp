// Windows' C runtime has no vector maths: there, the C library's functions, one value at a time,
// serve every instruction set. They are correctly rounded in all but rare cases, as libmvec's
// are to within an ulp, so a render differs from Linux's by far less than a sample's last bit.

#include "engine/vector/OVVectorKernels.h"

#include <cmath>

namespace
{
template <typename Scalar, typename Function>
void mapScalars (Function function, const Scalar* in, Scalar* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = function (in[i]);
}

void log10 (const double* in, double* out, int count) noexcept { mapScalars (static_cast<double (*) (double)> (std::log10), in, out, count); }
void log10f (const float* in, float* out, int count) noexcept { mapScalars (static_cast<float (*) (float)> (std::log10), in, out, count); }
void exp10 (const double* in, double* out, int count) noexcept
{
    mapScalars ([] (double x) { return std::pow (10.0, x); }, in, out, count);
}
} // namespace

const OVVectorKernels ovSse2Kernels { log10, log10f, exp10 };
const OVVectorKernels ovAvx2Kernels { log10, log10f, exp10 };
const OVVectorKernels ovAvx512Kernels { log10, log10f, exp10 };
