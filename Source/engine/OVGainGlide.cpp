/*
 * Starts each block's ramp at the previous block's target, so towards must be called once per
 * block.
 */
#include "engine/OVGainGlide.h"

void OVGainGlide::reset() noexcept
{
    hasPlayed = false;
}

OVGainRamp OVGainGlide::towards (double target, int numSamples) noexcept
{
    const auto from = hasPlayed ? current : target;
    current = target;
    hasPlayed = true;
    return OVGainRamp::across (from, target, numSamples);
}
