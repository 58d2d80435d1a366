#include "TruePeakMeter.h"

#include "TruePeakKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

// The sums below must be rounded as libebur128 rounds them, one multiplication and one addition
// at a time: Limiter.cmake compiles this file without fused multiply-adds.

namespace levelling
{
namespace
{
    int checkedChannels (int channels)
    {
        if (channels < 1)
            throw std::invalid_argument ("TruePeakMeter: at least one channel");
        return channels;
    }

    double checkedRate (double rate)
    {
        if (! (rate >= 8000.0 && rate <= 768000.0))
            throw std::invalid_argument ("TruePeakMeter: sample rate outside 8 kHz to 768 kHz");
        return rate;
    }

    // The larger of two magnitudes, where a NaN never wins: libebur128 compares each new
    // magnitude with "greater than", which is false for a NaN.
    inline double larger (double peak, double magnitude) noexcept
    {
        return peak < magnitude ? magnitude : peak;
    }

    // The largest magnitude of n values, in four lanes whose comparisons need not wait for each
    // other. (GCC makes no vector operations of a running maximum of doubles, which would
    // reorder the comparisons that leave out NaNs.)
    double largestMagnitude (const double* values, int n) noexcept
    {
        constexpr int lanes = 4;
        double peaks[lanes] = {};
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            for (int l = 0; l < lanes; ++l)
                peaks[l] = larger (peaks[l], std::abs (values[i + l]));
        for (; i < n; ++i)
            peaks[0] = larger (peaks[0], std::abs (values[i]));
        return std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] });
    }

    // The point whose newest tap weighs newest[0]: each tap k weighs newest[-k], summed from
    // the newest sample to the oldest as libebur128 sums them. The taps go in runs of at most
    // 12, which GCC unrolls whole (it leaves a loop of 23 as it is), so that the loop over the
    // samples around this one is the one that becomes vector operations.
    template <std::size_t taps>
    double pointFrom (const double* newest, const double (&weights)[taps]) noexcept
    {
        constexpr std::size_t runOfTaps = 12;
        double sum = weights[0] * newest[0];
        for (std::size_t k = 1; k < std::min (taps, runOfTaps); ++k)
            sum += weights[k] * *(newest - k);
        for (std::size_t k = runOfTaps; k < taps; ++k)
            sum += weights[k] * *(newest - k);
        return sum;
    }

    // For each of n new samples x[i], the largest magnitude of the points it completes: the
    // point of every phase whose newest tap it is, and the sample taps / 2 before it, which
    // phase 0 reads. x reaches taps - 1 samples back. The phases are written out, not looped
    // over, and the loop over the samples becomes vector operations, two samples at a time
    // with SSE2.
    template <std::size_t points, std::size_t taps, std::size_t... phase>
    void peaksOfPoints (const double* x, int n, const double (&weights)[points][taps], double* peaks, std::index_sequence<phase...>) noexcept
    {
        constexpr auto centre = static_cast<int> (taps / 2);
        for (int i = 0; i < n; ++i)
        {
            double peak = larger (0.0, std::abs (x[i - centre]));
            ((peak = larger (peak, std::abs (pointFrom (x + i, weights[phase])))), ...);
            peaks[i] = peak;
        }
    }

    template <std::size_t points, std::size_t taps>
    void peaksOfPoints (const double* x, int n, const double (&weights)[points][taps], double* peaks) noexcept
    {
        peaksOfPoints (x, n, weights, peaks, std::make_index_sequence<points>());
    }

    // The reading of the largest point: rounded to single precision as libebur128 stores its
    // points, and 0 below the smallest normal float, which libebur128 flushes to zero.
    // Rounding is monotonic, so the rounded largest point is the largest rounded point.
    double pointReading (double peak) noexcept
    {
        const auto rounded = static_cast<float> (peak);
        return rounded < std::numeric_limits<float>::min() ? 0.0 : static_cast<double> (rounded);
    }

    // Where the samples come from. value() is the sample as a double, exactly; rounds says
    // whether libebur128's interpolator sees it rounded to single precision.
    struct PlanarFloats
    {
        const float* const* data;
        static constexpr bool rounds = false;
        double value (std::size_t channel, std::size_t frame) const noexcept { return static_cast<double> (data[channel][frame]); }
    };

    struct InterleavedFloats
    {
        const float* data;
        std::size_t channels;
        static constexpr bool rounds = false;
        double value (std::size_t channel, std::size_t frame) const noexcept { return static_cast<double> (data[frame * channels + channel]); }
    };

    struct InterleavedInts
    {
        const int* data;
        std::size_t channels;
        static constexpr bool rounds = true;
        double value (std::size_t channel, std::size_t frame) const noexcept
        {
            // Full scale 2^31, as libebur128 scales them: exact in double.
            return static_cast<double> (data[frame * channels + channel]) * (1.0 / 2147483648.0);
        }
    };
} // namespace

TruePeakMeter::TruePeakMeter (int channels, double sampleRate)
    : numChannels (checkedChannels (channels))
    , factor (truePeakKernel::oversamplingFor (checkedRate (sampleRate)))
    , historyLength (factor == 4 ? quarterTaps - 1 : (factor == 2 ? halfTaps - 1 : 0))
{
    static_assert (quarterTaps * 4 == truePeakKernel::taps - 1 && halfTaps * 2 == truePeakKernel::taps - 1,
                   "each point's taps, spaced by the factor, must span the kernel but its last tap, which belongs to phase 0");

    for (int p = 1; p <= quarterPoints; ++p)
        for (int k = 0; k < quarterTaps; ++k)
            quarterWeights[p - 1][k] = truePeakKernel::weight (4, p + 4 * k);
    for (int k = 0; k < halfTaps; ++k)
        halfWeights[0][k] = truePeakKernel::weight (2, 1 + 2 * k);

    const auto channelCount = static_cast<std::size_t> (numChannels);
    history.assign (channelCount * static_cast<std::size_t> (historyLength), 0.0);
    run.assign (static_cast<std::size_t> (historyLength + runFrames), 0.0);
    runPeaks.assign (static_cast<std::size_t> (runFrames), 0.0);
    samplePeaks.assign (channelCount, 0.0);
    pointPeaks.assign (channelCount, 0.0);
}

void TruePeakMeter::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0);
    std::fill (samplePeaks.begin(), samplePeaks.end(), 0.0);
    std::fill (pointPeaks.begin(), pointPeaks.end(), 0.0);
}

double TruePeakMeter::getTruePeak (int channel) const noexcept
{
    if (channel < 0 || channel >= numChannels)
        return 0.0;
    const auto c = static_cast<std::size_t> (channel);
    return std::max (samplePeaks[c], pointReading (pointPeaks[c]));
}

double TruePeakMeter::getTruePeak() const noexcept
{
    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, getTruePeak (c));
    return peak;
}

void TruePeakMeter::addPlanar (const float* const* channelData, int numSamples) noexcept
{
    add (PlanarFloats { channelData }, numSamples);
}

void TruePeakMeter::addInterleaved (const float* interleaved, int numFrames) noexcept
{
    add (InterleavedFloats { interleaved, static_cast<std::size_t> (numChannels) }, numFrames);
}

void TruePeakMeter::addInterleaved (const int* interleaved, int numFrames) noexcept
{
    add (InterleavedInts { interleaved, static_cast<std::size_t> (numChannels) }, numFrames);
}

template <typename Source>
void TruePeakMeter::add (const Source& source, int numFrames) noexcept
{
    for (int start = 0, frames = 0; start < numFrames; start += frames)
    {
        frames = std::min (runFrames, numFrames - start);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto c = static_cast<std::size_t> (channel);
            double* x = run.data() + historyLength;
            for (std::size_t i = 0; i < static_cast<std::size_t> (frames); ++i)
                x[i] = source.value (c, static_cast<std::size_t> (start) + i);

            samplePeaks[c] = larger (samplePeaks[c], largestMagnitude (x, frames));

            if (factor == 1)
                continue;
            if constexpr (Source::rounds)
                for (int i = 0; i < frames; ++i)
                    x[i] = static_cast<double> (static_cast<float> (x[i]));
            readRun (channel, frames);
        }
    }
}

void TruePeakMeter::readRun (int channel, int frames) noexcept
{
    // The channel's history goes in front of the run, and the run's last samples become it.
    const auto length = static_cast<std::ptrdiff_t> (historyLength);
    const auto channelHistory = history.begin() + channel * length;
    std::copy (channelHistory, channelHistory + length, run.begin());

    const double* x = run.data() + historyLength;
    if (factor == 4)
        peaksOfPoints (x, frames, quarterWeights, runPeaks.data());
    else
        peaksOfPoints (x, frames, halfWeights, runPeaks.data());

    auto& peak = pointPeaks[static_cast<std::size_t> (channel)];
    peak = larger (peak, largestMagnitude (runPeaks.data(), frames));

    std::copy (run.begin() + frames, run.begin() + frames + length, channelHistory);
}
} // namespace levelling
