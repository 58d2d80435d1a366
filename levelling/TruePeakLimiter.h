#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace levelling
{
/** A look-ahead limiter that holds the true peak of its output under a ceiling in dBTP, for
        the levelling tool: it runs after the plug-in only where the loudness target would put
        the peaks over the ceiling, and leaves everything else untouched.

        The detector reads the peaks between the samples on an oversampled copy of the input.
        Each stretch between two samples asks for the gain that brings its peak to the ceiling;
        a running minimum over the look-ahead window, a hold and a release, and a moving average
        as long as the window turn those demands into a gain that has reached its value, without
        a step, when the peak comes out. All channels share the gain, so the stereo image stays.
        Where nothing reaches the ceiling the gain is exactly 1 and the output is the input,
        delayed, bit for bit.

        Not thread-safe: one thread feeds it. */
class TruePeakLimiter
{
public:
    /** A limiter for channels >= 1 linked channels at sampleRate (8 kHz to 768 kHz) that keeps
            the output's true peak at or below ceilingDbtp (-30 to 0 dBTP). Allocates all it will
            ever use. Throws std::invalid_argument for values outside those ranges. */
    TruePeakLimiter (int channels, double sampleRate, double ceilingDbtp);

    /** Samples by which the output is delayed (the look-ahead). */
    int getLatencySamples() const noexcept { return latency; }

    /** Limits numSamples samples of each channel in place; the output is the input delayed by
            getLatencySamples(). Allocates nothing. Blocks may have any size, 0 and 1 included,
            and the output does not depend on how the stream is cut into blocks. A sample that is
            NaN or infinite counts as silence for the detector and comes out as silence.
            To finish a stream, feed getLatencySamples() samples of silence after it and drop the
            first getLatencySamples() samples of the output. */
    void process (float* const* channelData, int numSamples) noexcept;

    /** Back to the state after construction: silence in every delay line, gain 1 and the
            deepest reduction forgotten. */
    void reset() noexcept;

    /** The deepest gain reduction applied to the output so far, in dB: 0 if the gain never
            left 1, negative otherwise (minus infinity once a sample beyond about 2^32 times the
            ceiling had to be silenced outright). */
    float getDeepestReductionDb() const noexcept;

private:
    // The interpolators' points between two samples are computed side by side, in rows of
    // this many lanes that the compiler turns into vector operations: the wide lanes (ours at
    // 4x, and the meter's at 2x) over all the taps, the narrow ones (the meter's at 4x) over the
    // 12 in the middle that its kernel reaches. Unused lanes hold zeros.
    static constexpr std::size_t lanes = 4;
    static constexpr std::size_t narrowTaps = 12;
    static constexpr std::size_t narrowStart = 6; // of the 24 taps

    double detectPeak() const noexcept;
    std::int64_t demandFor (double peak) const noexcept;
    std::int64_t runningMinimum (std::int64_t demand) noexcept;
    std::int64_t holdAndRelease (std::int64_t minimum) noexcept;

    const int numChannels;
    const int lookahead; // samples over which the gain falls to a peak's value
    const int window; // span of the running minimum
    const int latency;
    const double threshold; // the linear ceiling with the safety margin taken off
    const int holdSamples;
    const double releaseCoefficient;

    // The detector: for each channel the last taps samples, twice over, so that the
    // interpolators always read them in one contiguous run; a row of lanes coefficients for
    // each tap.
    std::vector<float> history;
    std::vector<float> wideCoefficients, narrowCoefficients;
    int historyPos = 0;

    // The running minimum of the demands over the window: a ring of (value, index) whose
    // values rise from front to back.
    std::vector<std::int64_t> queueValues;
    std::vector<std::int64_t> queueIndices;
    int queueFront = 0, queueSize = 0;
    std::int64_t demandIndex = 0;

    // The hold and release.
    double released = 1.0;
    int holdLeft = 0;

    // The moving average over lookahead values of the released gain, in units of 2^-32,
    // summed exactly in integers.
    std::vector<std::int64_t> averageRing;
    std::int64_t averageSum = 0;
    int averagePos = 0;

    // The audio, delayed by latency samples: one ring per channel.
    std::vector<float> delayLine;
    int delayPos = 0;

    double deepestGain = 1.0;
};
} // namespace levelling
