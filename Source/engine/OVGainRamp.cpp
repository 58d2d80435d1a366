/*
 * Scales the samples in place, rounding each double-precision gain to float before it multiplies.
 */
#include "engine/OVGainRamp.h"

void OVGainRamp::applyTo (float* const* channels, int numChannels, int numSamples) const noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            channels[channel][i] *= (float) (*this)[i];
}
