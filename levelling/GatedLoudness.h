#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace levelling
{
/** BS.1770-4's loudness of interleaved audio as it goes past, in blocks of any size: the
    K-weighting filter, the integrated loudness of the 400 ms gating blocks taken every 100 ms
    (absolute gate -70 LUFS, relative gate -10 LU), the loudness range of the 3 s short-term
    blocks taken every second (EBU Tech 3342: absolute gate -70 LUFS, relative gate -20 LU, the
    10th to the 95th percentile), and the loudness of a whole clip shorter than one block.

    It measures as libebur128 does (EBUR128_MODE_I | EBUR128_MODE_LRA, its default channel
    weights): the same filter coefficients, the same filter to the last bit, the same block
    timing, gates and percentiles. Only the sums of the squares are formed in another order: each
    sample is squared and summed once into its 100 ms segment, where libebur128 sums it again for
    every block that holds it, so the readings agree with the library's to within rounding
    (tested to 1e-9 LU). Keeping the filter's state in registers and the channels side by side, it
    measures in about a third of the library's time. Not thread-safe: one thread feeds and reads
    it. */
class GatedLoudness
{
public:
    /** Whether audio of this many channels at this rate can be measured: 1 to 64 channels, 16 Hz
        to 2.8224 MHz, as libebur128 takes them. */
    static bool canMeasure (int channels, double sampleRate) noexcept;

    /** Channels 1 and 2 count as left and right, a third as centre, a fourth as the LFE, which
        does not count, and the fifth and sixth as the surrounds (weighted by 1.41); four channels
        are left, right and the surrounds, five left, right, centre and the surrounds; further
        channels do not count. Throws std::invalid_argument where canMeasure() is false. */
    GatedLoudness (int channels, double sampleRate);

    /** The K-weighting filter at a rate, as one fourth-order direct form (both of BS.1770's
        biquads multiplied out), with a[0] = 1. */
    struct KWeighting
    {
        std::array<double, 5> b {}, a {};
    };

    static KWeighting kWeighting (double sampleRate) noexcept;

    /** How much a channel counts towards the loudness, as the constructor describes. */
    static double channelWeight (int channel, int channels) noexcept;

    /** Adds frames of interleaved samples, full scale 1. Allocates only to keep a block's or a
        short-term block's energy, or the first 400 ms frame by frame. */
    void addInterleaved (const float* samples, size_t frames);

    /** The integrated loudness in LUFS of the blocks so far; minus infinity when none passes the
        gates (silence, or less than 400 ms of audio). */
    double integratedLufs() const;

    /** The loudness range in LU; 0 when fewer than two short-term blocks pass the gates. */
    double loudnessRangeLu() const;

    /** The loudness in LUFS of the last windowMs milliseconds, for a window no longer than the
        audio and under 400 ms (libebur128's ebur128_loudness_window); minus infinity for a
        silent window, an empty one, or one that is not kept. */
    double windowLufs (unsigned long windowMs) const;

    /** The frames added so far. */
    std::int64_t getFramesAdded() const noexcept { return framesAdded; }

private:
    using FilterState = std::array<double, 5>;

    template <size_t Channels>
    void filterRun (const float* samples, size_t frames);
    void filterAnyChannels (const float* samples, size_t frames);
    void keepFrameEnergies (const float* samples, size_t frames);
    void endSegment();
    double sumOfRecentSegments (size_t count) const;

    const int channels;
    const unsigned long rate;
    const size_t segmentFrames; // 100 ms, rounded as libebur128 rounds it
    std::array<double, 5> b {}, a {};
    std::vector<double> weights; // 0 for a channel that does not count
    std::vector<FilterState> states;
    std::vector<double> segmentSums; // each channel's sum of squares in the segment being filled
    size_t framesInSegment = 0;
    std::int64_t framesAdded = 0;

    // The last 30 segments' energies (3 s), newest at recent[(segmentsDone - 1) % 30].
    std::array<double, 30> recent {};
    std::int64_t segmentsDone = 0;
    std::vector<double> blockEnergies, shortTermEnergies;

    // Each frame's weighted energy while the audio is shorter than one block, for windowLufs().
    std::vector<double> frameEnergies;
    size_t framesKeptAtMost = 0;
};
} // namespace levelling
