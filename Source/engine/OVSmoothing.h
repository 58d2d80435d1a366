#pragma once

#include <cmath>

/** A one-pole smoothing coefficient c, with 1 - c worked out once rather than in every step,
    where it would lengthen the recurrence. */
struct OVSmoothing
{
    double coeff = 0.0, complement = 1.0;

    static OVSmoothing of (double c) noexcept { return { c, 1.0 - c }; }

    /** The coefficient that moves a step's way by 1 - 1/e in the given time: exp (-1 / (rate x
        seconds)). */
    static OVSmoothing forTimeConstant (double seconds, double sampleRate) noexcept { return of (std::exp (-1.0 / (sampleRate * seconds))); }

    /** c x from + (1 - c) x to. */
    double step (double from, double to) const noexcept { return coeff * from + complement * to; }
};
