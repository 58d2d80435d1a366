#pragma once

#include "engine/OVSampleRun.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The look-ahead delay: the input, scaled by the input gain, goes into a delay line and comes
    out the look-ahead later, so that the side chain, which sees it at once, moves the gain
    ahead of the audio it acts on. The unscaled input is delayed alike for the host's bypass. */
struct OVLookaheadDelay
{
    // Each line holds a power-of-two number of samples, so that its index wraps with a mask; the
    // look-ahead, and with it the reported latency, is at most one sample less.
    static constexpr int length = 8192;
    static_assert (juce::isPowerOfTwo (length));
    static constexpr int indexMask = length - 1;

    /** Allocates the lines (not real-time work) and fills them with silence. */
    void prepare();

    bool isPrepared() const noexcept { return ! delayL.empty(); }

    /** Writes a run of the input and reads what was written delaySamples (1 to length - 1)
        before each sample. A sample that is NaN or infinite goes in as silence. */
    void run (const float* left, const float* right, int count, float inputGain, int delaySamples,
                                OVStereoRun& scaled, OVStereoRun& delayed, OVStereoRun& delayedDry) noexcept;

    std::vector<float> delayL, delayR; // the scaled input
    std::vector<float> dryL, dryR;     // the input before the input gain
    int writePos = 0;
};
