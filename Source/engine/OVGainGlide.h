#pragma once

#include "engine/OVGainRamp.h"

/** A gain that glides to each new value across the block in which the value is first seen,
    instead of stepping to it between two samples: a step in the gain of a steady sound is a
    click, and a step every block under automation a staircase of them. */
struct OVGainGlide
{
    /** Forgets the value the gain had: the first block after this takes its value at once, as
        nothing has been heard at the old one. */
    void reset() noexcept;

    /** The ramp for a block of numSamples samples (at least one) towards target; the glide
        stands at target afterwards. */
    OVGainRamp towards (double target, int numSamples) noexcept;

    double current = 1.0;
    bool hasPlayed = false;
};
