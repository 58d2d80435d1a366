#pragma once

/** A stretch of a gain's glide: sample k of the glide gets from + step x k, and from sample
    length on the gain stands at to. A gain that does not move gives exactly its own value at
    every sample. offset is the sample of the glide at which the stretch starts: the engine
    takes a block a run at a time. */
struct OVGainRamp
{
    double from = 1.0;
    double step = 0.0; // (to - from) / length
    double to = 1.0;
    int offset = 0;
    int length = 0;

    /** A gain that stands at its value. */
    static OVGainRamp steadyAt (double gain) noexcept { return { gain, 0.0, gain, 0, 0 }; }

    bool isSteady() const noexcept { return offset >= length; }

    /** The same glide, from the given sample of this stretch on. */
    OVGainRamp forRunAt (int start) const noexcept { return { from, step, to, offset + start, length }; }

    /** The gain at sample i of the stretch. */
    double operator[] (int i) const noexcept
    {
        const auto k = offset + i;
        return k < length ? from + step * (double) k : to;
    }

    /** Multiplies a whole block, every channel alike. */
    void applyTo (float* const* channels, int numChannels, int numSamples) const noexcept;
};
