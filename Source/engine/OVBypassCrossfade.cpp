#include "engine/OVBypassCrossfade.h"

#include "engine/OVFade.h"

#include <juce_core/juce_core.h>

void OVBypassCrossfade::prepare (double sampleRate) noexcept
{
    bypassMixStep = (float) (1.0 / (ov::fadeSeconds * sampleRate));
}

float OVBypassCrossfade::nextMix (bool bypassed) noexcept
{
    bypassMix = bypassed ? juce::jmin (1.0f, bypassMix + bypassMixStep) : juce::jmax (0.0f, bypassMix - bypassMixStep);
    return bypassMix;
}

void OVBypassCrossfade::mix (float* const* channels, int numChannels, int start, int count, const OVStereoRun& delayedDry, const OVGainRamp& outputGain, bool bypassed) noexcept
{
    auto* left = channels[0] + start;
    auto* right = numChannels > 1 ? channels[1] + start : left;

    for (int i = 0; i < count; ++i)
    {
        const auto dry = nextMix (bypassed);
        const auto wet = (1.0f - dry) * (float) outputGain[i];
        // Both are read before either is written: a mono buffer's left and right are one channel.
        const auto mixedLeft = left[i] * wet + delayedDry.left[i] * dry;
        const auto mixedRight = right[i] * wet + delayedDry.right[i] * dry;
        left[i] = mixedLeft;
        right[i] = mixedRight;

        // The further channels are the same delayed input in either state.
        for (int channel = 2; channel < numChannels; ++channel)
            channels[channel][start + i] *= wet + dry;
    }
}
