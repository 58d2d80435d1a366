#pragma once

#include "engine/OVGainRamp.h"

/** A gain that glides to each new value in a straight line over ov::fadeSeconds (10 ms), from
    the sample at which the value arrives, instead of stepping to it between two samples: a step
    in the gain of a steady sound is a click, and a step every block under automation a
    staircase of them. The glide takes the same time at any block size; a value that arrives
    during a glide starts a new one from where the gain is. */
struct OVGainGlide
{
    /** Sets the glide's length for the rate, and forgets the value the gain had. */
    void prepare (double sampleRate) noexcept;

    /** Forgets the value the gain had: the first block after this takes its value at once, as
        nothing has been heard at the old one. */
    void reset() noexcept;

    /** The gain across the next numSamples samples (at least one), gliding to target from the
        first of them if target is new. */
    OVGainRamp towards (double target, int numSamples) noexcept;

    /** Where the gain stands at the next sample. */
    double current() const noexcept { return ramp()[0]; }

    double from = 1.0, step = 0.0, to = 1.0;
    int position = 0; // samples of the glide done
    int length = 1; // ov::fadeSeconds, in samples
    bool hasPlayed = false;

private:
    OVGainRamp ramp() const noexcept { return { from, step, to, position, length }; }
};
