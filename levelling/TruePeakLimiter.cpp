#include "TruePeakLimiter.h"

#include "TruePeakKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

// The figures below come from benchmarks/LimiterDistortion.cpp and from runs of the tests' signal
// table (tests/levelling) with the constant in question changed; the ceiling is -1 dBTP and the
// depth is how far the input's true peak stands above it.

namespace levelling
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Look-ahead: the gain falls to a peak's value along a straight ramp this long. A longer
    // ramp spreads less of the dip into the treble: a 150 Hz tone under a 2 ms burst 6 dB
    // over the ceiling takes an error above 2 kHz of -85.7 dB with 0.5 ms, -90.2 dB with
    // 1.5 ms, -96.8 dB with 3 ms and -100.0 dB with 5 ms. 3 ms keeps the ramp inside the few
    // milliseconds before a loud sound that it masks, and costs speech almost nothing
    // (0.07 LU more lost than 0.5 ms at 6 dB of limiting).
    constexpr double lookaheadSeconds = 0.003;

    // Hold: after a peak the gain stays down this long before it releases, so that it does
    // not rise and fall again within one period of a low tone. Without it a 100 Hz sine 6 dB
    // over the ceiling comes out with -47.1 dB THD+N (100 ms release); with 10 ms, which
    // spans half a period down to 50 Hz, its THD+N is under -140 dB. Speech loses 0.15 LU
    // more at 6 dB of limiting.
    constexpr double holdSeconds = 0.010;

    // Release: the time constant with which the gain returns to 1, the balance between
    // distortion and pumping. On the loud speech take limited by 6 dB, the error left after
    // matching the level (the distortion) is -14.6 dB at 50 ms, -16.0 dB at 100 ms and
    // -17.8 dB at 200 ms, while the loudness lost grows from 3.74 to 3.96 to 4.23 LU; on the
    // interview, whose loud speaker talks a quarter of the time, the gain is down by more
    // than 0.1 dB for 22.6 %, 26.2 % and 29.6 % of it: beyond 100 ms the reduction spills
    // well into the quiet speaker's turns, which is heard as pumping.
    constexpr double releaseSeconds = 0.100;

    // The release aims this far above unity and stops at it, so that the gain arrives at
    // exactly 1, with a slope of 0.001 per time constant, rather than creeping towards it for
    // ever; the output is then the input bit for bit again about half a second after a peak.
    constexpr double releaseOvershoot = 0.001;

    // Our interpolator: a Kaiser-windowed sinc (beta 8: 80 dB of stopband) 24 samples long,
    // at 4x on every rate, each phase scaled to a DC gain of 1. It finds the inter-sample
    // peaks of the reconstructed signal, which a meter's shorter kernel may miss near the
    // Nyquist frequency.
    constexpr int oversampling = 4;
    constexpr int tapsPerPhase = 24;
    constexpr double kaiserBeta = 8.0;

    // The meter's interpolator: libebur128, with which the tool and the platforms read the
    // true peak, interpolates with a Hann-windowed sinc 49 taps long at 4x below 96 kHz and
    // at 2x below 192 kHz, and reads sample peaks above. Its short kernel disagrees with
    // ours where the signal is rich near the Nyquist frequency: it reads up to 0.33 dB more
    // than ours on bursts of white noise at 48 kHz, 0.11 dB more on steady sines near fs/3
    // (its passband ripple) and 1.07 dB more at the start of a burst at the Nyquist
    // frequency at 96 kHz. The detector therefore also reads each stretch as the meter
    // does, and takes the larger reading.
    constexpr int meterHalfSpan = truePeakKernel::centreTap; // taps either side of the centre, at the meter's rate

    // Around each stretch the gain is held at or below its demand this many samples either
    // side: the reach of both kernels (12 samples at the meter's 2x). With the gain flat
    // under the kernels, the meter reads the limited output as the detector read the input.
    // Across a table of hostile signals (sines up to the Nyquist frequency, squares, clipped
    // sines, noise bursts, impulses, sign patterns) at 8, 44.1, 48, 96 and 192 kHz, 0.5 to
    // 20 dB over, with no margin, the meter reads the output at most 0.011 dB over the
    // ceiling without this hold and at most 0.0011 dB over with it.
    constexpr int peakHoldSamples = tapsPerPhase / 2;

    // The ceiling is aimed this far under, which covers the rest: the gain still moves a
    // little under the kernels' tails, and the detector computes in single precision where
    // the meter computes in double.
    constexpr double marginDb = 0.05;

    // Gains travel through the running minimum and the moving average as integers in units
    // of 2^-32, rounded down, so that the sums are exact and the average of a window of
    // unity gains is exactly 1.
    constexpr double unitsPerGain = 4294967296.0;
    constexpr std::int64_t unity = std::int64_t { 1 } << 32;

    // Below this the detector takes a sample for silence: 170 dB under the lowest ceiling,
    // and far enough above the smallest normal float that no product or sum in the
    // interpolators becomes denormal and slow.
    constexpr float silentBelow = 1.0e-10f;

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 64 && term > sum * 1.0e-17; ++k)
        {
            const double half = x / (2.0 * k);
            term *= half * half;
            sum += term;
        }
        return sum;
    }

    double sinc (double d)
    {
        return d == 0.0 ? 1.0 : std::sin (pi * d) / (pi * d);
    }

    int checkedChannels (int channels)
    {
        if (channels < 1)
            throw std::invalid_argument ("TruePeakLimiter: at least one channel");
        return channels;
    }

    double checkedRate (double rate)
    {
        if (! (rate >= 8000.0 && rate <= 768000.0))
            throw std::invalid_argument ("TruePeakLimiter: sample rate outside 8 kHz to 768 kHz");
        return rate;
    }

    double thresholdFor (double ceilingDbtp)
    {
        if (! (ceilingDbtp >= -30.0 && ceilingDbtp <= 0.0))
            throw std::invalid_argument ("TruePeakLimiter: ceiling outside -30 to 0 dBTP");
        return std::pow (10.0, (ceilingDbtp - marginDb) / 20.0);
    }

    int samplesFor (double seconds, double rate)
    {
        return std::max (1, static_cast<int> (std::lround (seconds * rate)));
    }
} // namespace

TruePeakLimiter::TruePeakLimiter (int channels, double sampleRate, double ceilingDbtp)
    : numChannels (checkedChannels (channels))
    , lookahead (samplesFor (lookaheadSeconds, checkedRate (sampleRate)))
    , window (lookahead + 2 * peakHoldSamples)
    , latency (tapsPerPhase / 2 + lookahead - 1 + peakHoldSamples)
    , threshold (thresholdFor (ceilingDbtp))
    , holdSamples (samplesFor (holdSeconds, sampleRate))
    , releaseCoefficient (std::exp (-1.0 / (releaseSeconds * sampleRate)))
{
    static_assert (tapsPerPhase / 2 >= meterHalfSpan / 2, "the meter's kernel at 2x must fit in the taps");
    static_assert (narrowStart == tapsPerPhase / 2 - meterHalfSpan / 4 && narrowTaps == meterHalfSpan / 2,
                   "the narrow lanes must cover the meter's kernel at 4x");

    const auto taps = static_cast<std::size_t> (tapsPerPhase);
    wideCoefficients.assign (taps * lanes, 0.0f);
    narrowCoefficients.assign (narrowTaps * lanes, 0.0f);

    // A kernel's weights for the point at offset (0 to 1) of the way from x[k] to x[k + 1], from
    // x[k + j] for j = 1 - taps / 2 to taps / 2, optionally scaled to a DC gain of 1.
    const auto weights = [] (double offset, auto&& kernel, bool unityAtDc)
    {
        std::vector<double> row (static_cast<std::size_t> (tapsPerPhase));
        double sum = 0.0;
        for (std::size_t t = 0; t < row.size(); ++t)
        {
            row[t] = kernel (static_cast<double> (t) - tapsPerPhase / 2 + 1 - offset);
            sum += row[t];
        }
        for (auto& weight : row)
            weight = unityAtDc ? weight / sum : weight;
        return row;
    };

    const auto ourKernel = [] (double d)
    {
        const double u = d / (tapsPerPhase / 2.0);
        return sinc (d) * besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (kaiserBeta);
    };

    // The meter's weight for a tap d samples from the point: libebur128's own, whose tap at d
    // samples lies d * factor taps from the centre at the oversampled rate.
    const int meterFactor = truePeakKernel::oversamplingFor (sampleRate);
    const auto meterKernel = [meterFactor] (double d)
    {
        const auto m = static_cast<int> (std::lround (d * meterFactor));
        return std::abs (m) >= meterHalfSpan ? 0.0 : truePeakKernel::weight (meterFactor, meterHalfSpan + m);
    };

    // The wide lanes, over all the taps: our 3 points, and the meter's one point at 2x.
    for (std::size_t p = 1; p < static_cast<std::size_t> (oversampling); ++p)
    {
        const auto row = weights (static_cast<double> (p) / oversampling, ourKernel, true);
        for (std::size_t t = 0; t < taps; ++t)
            wideCoefficients[t * lanes + p - 1] = static_cast<float> (row[t]);
    }
    if (meterFactor == 2)
    {
        const auto row = weights (0.5, meterKernel, false);
        for (std::size_t t = 0; t < taps; ++t)
            wideCoefficients[t * lanes + lanes - 1] = static_cast<float> (row[t]);
    }

    // The narrow lanes: the meter's 3 points at 4x, whose kernel reaches 6 samples either side
    // and is zero on the taps beyond.
    for (std::size_t p = 1; meterFactor == 4 && p < 4; ++p)
    {
        const auto row = weights (static_cast<double> (p) / 4.0, meterKernel, false);
        for (std::size_t t = 0; t < narrowTaps; ++t)
            narrowCoefficients[t * lanes + p - 1] = static_cast<float> (row[narrowStart + t]);
    }

    history.assign (static_cast<std::size_t> (numChannels) * 2 * taps, 0.0f);
    queueValues.assign (static_cast<std::size_t> (window), 0);
    queueIndices.assign (static_cast<std::size_t> (window), 0);
    averageRing.assign (static_cast<std::size_t> (lookahead), unity);
    delayLine.assign (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (latency + 1), 0.0f);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    historyPos = 0;
    queueFront = 0;
    queueSize = 0;
    demandIndex = 0;
    released = 1.0;
    holdLeft = 0;
    std::fill (averageRing.begin(), averageRing.end(), unity);
    averageSum = unity * lookahead;
    averagePos = 0;
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    delayPos = 0;
    deepestGain = 1.0;
}

float TruePeakLimiter::getDeepestReductionDb() const noexcept
{
    if (deepestGain <= 0.0)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (20.0 * std::log10 (deepestGain));
}

double TruePeakLimiter::detectPeak() const noexcept
{
    // The stretch from x[k] to x[k + 1], k = newest - taps / 2: both samples and every
    // lane's point between them, on every channel.
    const auto taps = static_cast<std::size_t> (tapsPerPhase);
    float peak = 0.0f;
    for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
    {
        const float* h = history.data() + c * 2 * taps + static_cast<std::size_t> (historyPos);
        float wide[lanes] = {}, narrow[lanes] = {};
        for (std::size_t t = 0; t < taps; ++t)
            for (std::size_t p = 0; p < lanes; ++p)
                wide[p] += wideCoefficients[t * lanes + p] * h[t];
        for (std::size_t t = 0; t < narrowTaps; ++t)
            for (std::size_t p = 0; p < lanes; ++p)
                narrow[p] += narrowCoefficients[t * lanes + p] * h[narrowStart + t];
        float channelPeak = std::max (std::abs (h[taps / 2 - 1]), std::abs (h[taps / 2]));
        for (std::size_t p = 0; p < lanes; ++p)
            channelPeak = std::max ({ channelPeak, std::abs (wide[p]), std::abs (narrow[p]) });
        peak = std::max (peak, channelPeak);
    }
    return static_cast<double> (peak);
}

std::int64_t TruePeakLimiter::demandFor (double peak) const noexcept
{
    if (peak <= threshold)
        return unity;
    return static_cast<std::int64_t> (threshold / peak * unitsPerGain);
}

std::int64_t TruePeakLimiter::runningMinimum (std::int64_t demand) noexcept
{
    // The front leaves once it is a window old; then the values at the back that are not
    // below the new one, which can never be the minimum again.
    if (queueSize > 0 && queueIndices[static_cast<std::size_t> (queueFront)] <= demandIndex - window)
    {
        queueFront = queueFront + 1 == window ? 0 : queueFront + 1;
        --queueSize;
    }
    while (queueSize > 0)
    {
        const int last = queueFront + queueSize - 1;
        const auto back = static_cast<std::size_t> (last >= window ? last - window : last);
        if (queueValues[back] < demand)
            break;
        --queueSize;
    }
    const int next = queueFront + queueSize;
    const auto slot = static_cast<std::size_t> (next >= window ? next - window : next);
    queueValues[slot] = demand;
    queueIndices[slot] = demandIndex;
    ++queueSize;
    ++demandIndex;
    return queueValues[static_cast<std::size_t> (queueFront)];
}

std::int64_t TruePeakLimiter::holdAndRelease (std::int64_t minimum) noexcept
{
    // Down at once to a lower value (the look-ahead and the moving average make the
    // attack); held while the demand stays at or below it; then released.
    const double floor = static_cast<double> (minimum) / unitsPerGain;
    if (floor <= released)
    {
        released = floor;
        holdLeft = holdSamples;
    }
    else if (holdLeft > 0)
    {
        --holdLeft;
    }
    else
    {
        const double aim = 1.0 + releaseOvershoot;
        released = std::min ({ floor, 1.0, aim - (aim - released) * releaseCoefficient });
    }
    return released >= 1.0 ? unity : static_cast<std::int64_t> (released * unitsPerGain);
}

void TruePeakLimiter::process (float* const* channelData, int numSamples) noexcept
{
    const auto taps = static_cast<std::size_t> (tapsPerPhase);
    const auto delayLength = static_cast<std::size_t> (latency + 1);
    const std::int64_t unitySum = unity * lookahead;
    const double perUnitySum = 1.0 / static_cast<double> (unitySum);

    for (std::size_t i = 0; i < static_cast<std::size_t> (std::max (0, numSamples)); ++i)
    {
        // The new sample of every channel into the detector and the delay line; a NaN or an
        // infinity goes into both as silence.
        for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
        {
            const float x = channelData[c][i];
            const float clean = std::isfinite (x) ? x : 0.0f;
            const float detected = std::abs (clean) >= silentBelow ? clean : 0.0f;
            float* h = history.data() + c * 2 * taps;
            h[static_cast<std::size_t> (historyPos)] = detected;
            h[static_cast<std::size_t> (historyPos) + taps] = detected;
            delayLine[c * delayLength + static_cast<std::size_t> (delayPos)] = clean;
        }
        historyPos = historyPos + 1 == tapsPerPhase ? 0 : historyPos + 1;
        delayPos = delayPos + 1 == latency + 1 ? 0 : delayPos + 1;

        const std::int64_t smoothed = holdAndRelease (runningMinimum (demandFor (detectPeak())));
        averageSum += smoothed - averageRing[static_cast<std::size_t> (averagePos)];
        averageRing[static_cast<std::size_t> (averagePos)] = smoothed;
        averagePos = averagePos + 1 == lookahead ? 0 : averagePos + 1;

        // The oldest sample in the line comes out: untouched at unity gain, else scaled.
        const float* oldest = delayLine.data() + static_cast<std::size_t> (delayPos);
        if (averageSum == unitySum)
        {
            for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
                channelData[c][i] = oldest[c * delayLength];
        }
        else
        {
            const double gain = static_cast<double> (averageSum) * perUnitySum;
            deepestGain = std::min (deepestGain, gain);
            const auto g = static_cast<float> (gain);
            for (std::size_t c = 0; c < static_cast<std::size_t> (numChannels); ++c)
                channelData[c][i] = oldest[c * delayLength] * g;
        }
    }
}
} // namespace levelling
