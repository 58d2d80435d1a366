#pragma once

#include "engine/OVGainRamp.h"
#include "engine/OVSampleRun.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The look-ahead delay: the input, scaled by the input gain, goes into a delay line and comes
    out the look-ahead later, so that the side chain, which sees it at once, moves the gain
    ahead of the audio it acts on. The unscaled input is delayed alike for the host's bypass,
    and so are the channels after the first two, which are not compressed: the host compensates
    the look-ahead on every channel. A change of the look-ahead fades over ov::fadeSeconds (10 ms)
    from the old read position to the new one, so that the audio never jumps. */
struct OVLookaheadDelay
{
    // Each line holds a power-of-two number of samples, so that its index wraps with a mask; the
    // look-ahead, and with it the reported latency, is at most one sample less.
    static constexpr int length = 8192;
    static_assert (juce::isPowerOfTwo (length));
    static constexpr int indexMask = length - 1;

    /** The delay for a look-ahead in ms, in whole samples (rounded down), 1 to length - 1: what
        the engine reports as its latency. */
    static int samplesFor (double lookaheadMs, double sampleRate) noexcept;

    /** Allocates the lines for a bus of numChannels channels (not real-time work) and fills
        them with silence. The first run afterwards takes its delay at once. */
    void prepare (int numChannels, double sampleRate);

    bool isPrepared() const noexcept { return ! delayL.empty(); }

    /** Takes run.count samples of the buffer's channels from start. Writes the first two (one
        channel for mono, both of the pair) into the lines, scaled by the input gain, and reads
        what was written delaySamples (1 to length - 1) before each sample into run.scaled,
        run.delayed and run.delayedDry; the channels after them are delayed in place, without
        the input gain. A change of delaySamples begins a fade; one that comes during a fade
        waits for it, and begins at the sample after its last. A sample that is NaN or infinite
        goes in as silence. Channels beyond those prepared for have no line to keep them in
        time, and are silenced. */
    void run (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, int delaySamples, OVSampleRun& run) noexcept;

    std::vector<float> delayL, delayR; // the scaled input
    std::vector<float> dryL, dryR; // the input before the input gain
    std::vector<float> furtherLines; // the channels after the first two, one line after another
    int writePos = 0;

    // The delay the lines are read at, and the one a fade goes to (the same when none is under
    // way); 0 until the first run.
    int readDelay = 0, fadeToDelay = 0;
    int fadePosition = 0; // samples of the fade done
    int fadeLength = 1; // ov::fadeSeconds
};
