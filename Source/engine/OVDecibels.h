#pragma once

#include "engine/vector/OVVectorMath.h"

#include <cmath>

/** Decibels to linear gain, one helper for each precision the engine means. They differ in their
    last bits, and each gain keeps the rounding it has always had: a saved session renders as it
    did. */
namespace ov
{
/** 10^(dB x 0.05) in double precision: the make-up gain, the input gain (rounded to single
    afterwards), and the detector's and the boost's start values. */
inline double decibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels * 0.05);
}

/** 10^(dB / 20) in single precision: the output volume. */
inline float decibelsToGainSingle (float decibels) noexcept
{
    return std::pow (10.0f, decibels / 20.0f);
}

/** 10^(dB x 0.05) in double precision over an array, with the vector power: the smoothed boost of
    each sample of a run. Within a few units in the last place of decibelsToGain. decibels and
    gains may be the same array. */
inline void decibelsToGains (const double* decibels, double* gains, int count, const OVVectorMath& vectorMath) noexcept
{
    for (int i = 0; i < count; ++i)
        gains[i] = decibels[i] * 0.05;

    vectorMath.exp10 (gains, gains, count);
}
} // namespace ov
