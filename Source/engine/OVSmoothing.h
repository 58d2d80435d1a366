#pragma once

/** A one-pole smoothing coefficient c, with 1 - c worked out once rather than in every step,
    where it would lengthen the recurrence. */
struct OVSmoothing
{
    double coeff, complement;

    static OVSmoothing of (double c) noexcept { return { c, 1.0 - c }; }

    /** c x from + (1 - c) x to. */
    double step (double from, double to) const noexcept { return coeff * from + complement * to; }
};
