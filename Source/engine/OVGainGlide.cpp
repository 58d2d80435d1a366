/*
 * Carries a gain across blocks: each call to towards returns that block's ramp, then moves the
 * glide on by its samples.
 */
#include "engine/OVGainGlide.h"

#include "engine/OVFade.h"

#include <algorithm>

void OVGainGlide::prepare (double sampleRate) noexcept
{
    length = ov::fadeSamples (sampleRate);
    reset();
}

void OVGainGlide::reset() noexcept
{
    hasPlayed = false;
}

OVGainRamp OVGainGlide::towards (double target, int numSamples) noexcept
{
    if (! hasPlayed)
    {
        from = to = target;
        step = 0.0;
        position = length;
        hasPlayed = true;
    }
    else if (target != to)
    {
        // Read first, as current() depends on to and position, both overwritten below.
        from = current();
        to = target;
        step = (to - from) / (double) length;
        position = 0;
    }

    // Copied before position advances, so the ramp's offset is this block's first sample.
    const auto glide = ramp();
    position = std::min (length, position + numSamples);
    return glide;
}
