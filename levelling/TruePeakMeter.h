#pragma once

#include <vector>

namespace levelling
{
/** The true peak of audio as it goes past, in blocks of any size, as libebur128 reads it
        (EBUR128_MODE_TRUE_PEAK, ebur128_true_peak): the same reading to the last bit, in a
        fraction of the time.

        libebur128 interpolates each channel with its 49-tap kernel (TruePeakKernel.h) from a
        history of silence, and reads the largest magnitude of the points between the samples,
        rounded to single precision, and of the samples themselves. This meter computes the
        same points with the same weights, summed in double precision in the same order, so each
        point comes out as libebur128's own. The points whose kernel still reaches past the last
        sample given are not read, as libebur128 does not read them: the samples there count
        as sample peaks. Points below the smallest normal float read as 0, as libebur128 flushes
        them; the samples never do.

        A NaN sample does not count, nor does any point whose kernel reaches it, as with
        libebur128; an infinite sample reads infinity, and so does a point beyond the largest
        float. The reading does not depend on how the audio is cut into blocks. Not thread-safe:
        one thread feeds and reads it. */
class TruePeakMeter
{
public:
    /** A meter for channels >= 1 channels at sampleRate (8 kHz to 768 kHz), reading silence.
            Allocates all it will ever use. Throws std::invalid_argument for values outside
            those ranges. */
    TruePeakMeter (int channels, double sampleRate);

    /** Reads numSamples samples of each channel, one array per channel; full scale is 1.
            Allocates nothing. */
    void addPlanar (const float* const* channelData, int numSamples) noexcept;

    /** Reads numFrames frames of interleaved samples; full scale is 1. Allocates nothing. */
    void addInterleaved (const float* interleaved, int numFrames) noexcept;

    /** Reads numFrames frames of interleaved 32-bit whole numbers, full scale 2^31, as
            libebur128's ebur128_add_frames_int takes them: the sample peaks exactly, the
            interpolator the samples rounded to single precision. Allocates nothing. */
    void addInterleaved (const int* interleaved, int numFrames) noexcept;

    /** Back to reading silence, with no history: the state after construction. */
    void reset() noexcept;

    /** The largest true peak of any channel so far, linear (1 = full scale); 0 for silence. */
    double getTruePeak() const noexcept;

    /** The true peak of one channel so far, linear; 0 for silence and for a channel the meter
            does not have. */
    double getTruePeak (int channel) const noexcept;

private:
    // The audio goes through in runs of up to this many frames, one channel at a time, each
    // copied after its channel's history into a buffer that stays in the first-level cache.
    static constexpr int runFrames = 1024;

    // At 4x, 3 points between samples, 12 taps each; at 2x, 1 point, 24 taps.
    static constexpr int quarterPoints = 3, quarterTaps = 12;
    static constexpr int halfTaps = 24;

    template <typename Source>
    void add (const Source& source, int numFrames) noexcept;

    void readRun (int channel, int frames) noexcept;

    const int numChannels;
    const int factor; // libebur128's oversampling at the rate: 4, 2 or 1 (sample peaks only)
    const int historyLength; // samples before the newest that the kernel reaches

    // Weights of the points between samples, by point and by how many samples before the
    // newest the tap lies; only the set for the factor is used.
    double quarterWeights[quarterPoints][quarterTaps] = {};
    double halfWeights[1][halfTaps] = {};

    std::vector<double> history; // per channel, the last historyLength samples, oldest first
    std::vector<double> run; // one channel's history followed by its run of new samples
    std::vector<double> runPeaks; // for each new sample, the largest point it completes
    std::vector<double> samplePeaks, pointPeaks; // per channel
};
} // namespace levelling
