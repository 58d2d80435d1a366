#pragma once

/** A gain that moves in a straight line across one block, as JUCE's applyGainRamp does: sample
    k of a block of n samples gets from + (to - from) x k / n, and the next block starts at to.
    A gain that does not move gives exactly its own value at every sample. The engine takes a
    block a run at a time; offset is the sample of the block at which the current run starts. */
struct OVGainRamp
{
    double from = 1.0;
    double step = 0.0; // (to - from) / n
    int offset = 0;

    /** A ramp across a block of numSamples samples (at least one). */
    static OVGainRamp across (double from, double to, int numSamples) noexcept { return { from, (to - from) / (double) numSamples, 0 }; }

    bool isSteady() const noexcept { return step == 0.0; }

    /** The same ramp, for the run that starts at the given sample of the block. */
    OVGainRamp forRunAt (int start) const noexcept { return { from, step, start }; }

    /** The gain at sample i of the run. */
    double operator[] (int i) const noexcept { return from + step * (double) (offset + i); }

    /** Multiplies a whole block, every channel alike. */
    void applyTo (float* const* channels, int numChannels, int numSamples) const noexcept;
};
