#pragma once

#include "engine/OVGainRamp.h"
#include "engine/OVSampleRun.h"

/** The host's bypass: the output fades over ov::fadeSeconds (10 ms) between the processed audio
    at the output volume and the dry input delayed by the look-ahead, so that a bypassed track
    stays in time with the others and toggling never jumps. */
struct OVBypassCrossfade
{
    void prepare (double sampleRate) noexcept;

    /** True while the output is, or is fading to or from, the dry input. */
    bool isActive (bool bypassed) const noexcept { return bypassed || bypassMix > 0.0f; }

    /** Mixes a run of the processed audio, starting at start in channels, with the delayed dry
        input, stepping the fade towards bypassed with every sample; the output volume (the
        ramp of this run) applies to the processed share. The channels after the first two,
        delayed but not compressed, only fade their volume. */
    void mix (float* const* channels, int numChannels, int start, int count, const OVStereoRun& delayedDry, const OVGainRamp& outputGain, bool bypassed) noexcept;

    float bypassMix = 0.0f; // 0 = processed, 1 = dry
    float bypassMixStep = 0.0f;

private:
    float nextMix (bool bypassed) noexcept;
};
