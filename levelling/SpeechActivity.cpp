#include "SpeechActivity.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>

namespace levelling
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double hopsPerSecond = 100.0;

    // The voicing path: taken at about 4 kHz, where a 40 ms window and lags for pitches from 70
    // to 400 Hz cost a few thousand multiplications a hop; above hum, below the formants that
    // carry little of the pitch.
    constexpr double voicingRate = 4000.0;
    constexpr double voicingWindowSeconds = 0.04;
    constexpr double lowestPitchHz = 70.0, highestPitchHz = 400.0;
    constexpr double voicingHighPassHz = 60.0, voicingLowPassHz = 1000.0;

    // The floor is the quietest 200 ms in the 10 s around a hop: a pause between words comes
    // round far more often than that, and a noise that changes is followed within seconds.
    constexpr size_t floorSmoothingHops = 10; // either side
    constexpr int floorWindowHops = 500; // either side
    constexpr double silentFloorDb = -100.0;
    constexpr double largestSample = 1.0e6;

    // Frames filtered at a time, a channel after another.
    constexpr size_t scratchFrames = 2048;

    // A word's hops stand this far above the floor: noise alone seldom reaches it in 10 ms.
    constexpr double activeAboveFloorDb = 10.0;

    // BS.1770's absolute gate: nothing quieter is loudness.
    constexpr double absoluteGateLufs = -70.0;

    // Words closer than this run into one stretch; a stretch shorter than this is a click, a
    // knock or a breath, and speech is voiced for at least this share of its active hops.
    constexpr size_t bridgedGapHops = 25;
    constexpr size_t shortestStretchHops = 20;
    constexpr float voicedAbove = 0.5f;
    constexpr double voicedShare = 0.25;

    // Speech is voiced in syllables: its voiced runs last 100 to 200 ms in the middle (10 to 20
    // hops, measured on every voice and language of the comparison takes), a held note or a
    // sung line for far longer (a plucked melody: 1.2 s). A stretch whose middle voiced run is
    // longer than this is music, and is not ridden.
    constexpr size_t longestMiddleVoicedRunHops = 40;

    /** A loudness in LUFS that silence also has: the floor below anything measured. */
    double loudnessDb (double energy)
    {
        return std::max (loudnessOfEnergy (energy), silentFloorDb);
    }

    /** The lowest value within the hops either side of each, by a monotonic queue. */
    std::vector<double> slidingMinimum (const std::vector<double>& values, int either)
    {
        std::vector<double> minima (values.size());
        std::deque<size_t> candidates;
        const auto reach = (size_t) either;
        size_t added = 0;

        for (size_t i = 0; i < values.size(); ++i)
        {
            for (; added < values.size() && added <= i + reach; ++added)
            {
                while (! candidates.empty() && values[candidates.back()] >= values[added])
                    candidates.pop_back();

                candidates.push_back (added);
            }

            while (candidates.front() + reach < i)
                candidates.pop_front();

            minima[i] = values[candidates.front()];
        }

        return minima;
    }

    bool isSpeech (const SpeechMap& map, SpeechStretch stretch)
    {
        if (stretch.end - stretch.begin < shortestStretchHops)
            return false;

        size_t activeHops = 0, voicedHops = 0, run = 0;
        std::vector<size_t> voicedRuns;

        for (auto i = stretch.begin; i < stretch.end; ++i)
        {
            activeHops += map.active[i] ? 1u : 0u;
            voicedHops += map.voiced[i] ? 1u : 0u;
            run = map.voiced[i] ? run + 1 : 0;

            if (run > 0 && (i + 1 == stretch.end || ! map.voiced[i + 1]))
                voicedRuns.push_back (run);
        }

        if (voicedRuns.empty() || (double) voicedHops < voicedShare * (double) activeHops)
            return false;

        const auto middle = voicedRuns.begin() + (long) (voicedRuns.size() / 2);
        std::nth_element (voicedRuns.begin(), middle, voicedRuns.end());
        return *middle <= longestMiddleVoicedRunHops;
    }
} // namespace

double loudnessOfEnergy (double energy) noexcept
{
    return energy > 0.0 ? 10.0 * std::log10 (energy) - 0.691 : -std::numeric_limits<double>::infinity();
}

std::vector<double> movingAverage (const std::vector<float>& values, size_t either)
{
    std::vector<double> sums (values.size() + 1, 0.0);

    for (size_t i = 0; i < values.size(); ++i)
        sums[i + 1] = sums[i] + (double) values[i];

    std::vector<double> averages (values.size());

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto from = i >= either ? i - either : 0, to = std::min (values.size(), i + either + 1);
        averages[i] = (sums[to] - sums[from]) / (double) (to - from);
    }

    return averages;
}

//==============================================================================
SpeechAnalyser::SpeechAnalyser (int channelCount, double sampleRate)
    : channels (channelCount)
    , filter (GatedLoudness::kWeighting (std::isfinite (sampleRate) ? (double) std::lround (sampleRate) : 0.0))
{
    if (! GatedLoudness::canMeasure (channelCount, sampleRate))
        throw std::invalid_argument ("SpeechAnalyser: 1 to 64 channels at 16 Hz to 2.8224 MHz");

    const auto rate = (double) std::lround (sampleRate);
    measured.hopFrames = std::max (1, (int) std::lround (rate / hopsPerSecond));

    for (int channel = 0; channel < channels; ++channel)
        weights.push_back (GatedLoudness::channelWeight (channel, channels));

    states.assign ((size_t) channels, {});
    squares.resize (scratchFrames);
    mono.resize (scratchFrames);
    double counted = 0.0;

    for (const auto weight : weights)
        counted += weight != 0.0 ? 1.0 : 0.0;

    monoScale = 1.0 / counted;

    decimation = std::max (1, (int) std::lround (rate / voicingRate));
    const auto decimatedRate = rate / decimation;
    highPassCoefficient = std::exp (-2.0 * pi * voicingHighPassHz / decimatedRate);
    lowPassCoefficient = std::exp (-2.0 * pi * std::min (voicingLowPassHz, 0.4 * decimatedRate) / decimatedRate);
    windowSamples = std::max (4, (int) std::lround (voicingWindowSeconds * decimatedRate));
    shortestLag = std::max (1, (int) std::floor (decimatedRate / highestPitchHz));
    longestLag = std::max (shortestLag + 1, (int) std::ceil (decimatedRate / lowestPitchHz));
    ring.assign ((size_t) (windowSamples + longestLag), 0.0f);
    window.resize (ring.size());
}

void SpeechAnalyser::add (const float* const* channelData, int frames)
{
    for (int done = 0; done < frames;)
    {
        const auto run = std::min (frames - done, (int) squares.size());
        filterRun (channelData, done, run);

        for (int i = 0; i < run; ++i)
        {
            hopEnergy += squares[(size_t) i];
            sampleSum += mono[(size_t) i];

            if (++framesInSample == decimation)
            {
                // One-pole sections: their slopes are gentle, but voicing only needs the pitch
                // to dominate, and they cost nothing.
                const auto averaged = sampleSum / decimation;
                highPassOutput = highPassCoefficient * (highPassOutput + averaged - highPassInput);
                highPassInput = averaged;
                lowPass[0] = highPassOutput + lowPassCoefficient * (lowPass[0] - highPassOutput);
                lowPass[1] = lowPass[0] + lowPassCoefficient * (lowPass[1] - lowPass[0]);
                ring[ringWritten++ % ring.size()] = (float) lowPass[1];
                framesInSample = 0;
                sampleSum = 0.0;
            }

            if (++framesInHop == measured.hopFrames)
                endHop();
        }

        done += run;
    }
}

void SpeechAnalyser::filterRun (const float* const* channelData, int offset, int count)
{
    std::fill (squares.begin(), squares.begin() + count, 0.0);
    std::fill (mono.begin(), mono.begin() + count, 0.0);

    // A copy of the coefficients, which the stores into the scratch below cannot alias, so
    // that they stay in registers with the filter's state.
    const auto b = filter.b, a = filter.a;

    for (int c = 0; c < channels; ++c)
    {
        const auto weight = weights[(size_t) c];

        if (weight == 0.0)
            continue;

        const auto* samples = channelData[c] + offset;
        auto [v1, v2, v3, v4] = states[(size_t) c];

        for (int i = 0; i < count; ++i)
        {
            // Nothing outside the audio's range may reach the plan: non-finite samples count as
            // silence, and anything beyond 1e6 of full scale is held there.
            const auto sample = (double) samples[i];
            const auto x = std::isfinite (sample) ? std::clamp (sample, -largestSample, largestSample) : 0.0;

            // The newest state last, so that each sample waits on one multiplication and one
            // subtraction of the last, not on four.
            const auto v0 = (x - a[4] * v4 - a[3] * v3 - a[2] * v2) - a[1] * v1;
            const auto y = b[0] * v0 + b[1] * v1 + b[2] * v2 + b[3] * v3 + b[4] * v4;
            v4 = v3;
            v3 = v2;
            v2 = v1;
            v1 = v0;
            squares[(size_t) i] += weight * y * y;
            mono[(size_t) i] += x * monoScale;
        }

        // Filter states that decay to nothing would turn denormal and slow every later sample.
        const auto flushed = [] (double value)
        { return std::abs (value) < 1.0e-30 ? 0.0 : value; };
        states[(size_t) c] = { flushed (v1), flushed (v2), flushed (v3), flushed (v4) };
    }
}

void SpeechAnalyser::endHop()
{
    measured.energy.push_back ((float) (hopEnergy / measured.hopFrames));
    measured.voicing.push_back (measureVoicing());
    hopEnergy = 0.0;
    framesInHop = 0;
}

float SpeechAnalyser::measureVoicing()
{
    // The ring in time order, oldest first: the window is its last windowSamples, compared with
    // what came up to longestLag before.
    const auto size = ring.size();

    for (size_t i = 0; i < size; ++i)
        window[i] = ring[(ringWritten + i) % size];

    const auto* now = window.data() + longestLag;
    double energyNow = 0.0;

    for (int n = 0; n < windowSamples; ++n)
        energyNow += (double) now[n] * now[n];

    if (energyNow <= 0.0)
        return 0.0f;

    // The energy of the window a lag back, kept up as the lag grows by a sample at a time.
    double energyThen = 0.0;

    for (int n = 0; n < windowSamples; ++n)
        energyThen += (double) now[n - shortestLag] * now[n - shortestLag];

    auto best = 0.0;

    for (int lag = shortestLag; lag <= longestLag; ++lag)
    {
        if (lag > shortestLag)
        {
            const auto entering = (double) now[-lag], leaving = (double) now[windowSamples - lag];
            energyThen = std::max (0.0, energyThen + entering * entering - leaving * leaving);
        }

        // Eight sums side by side, so that the products are taken a vector at a time.
        const auto* then = now - lag;
        float sums[8] {};
        int n = 0;

        for (; n + 8 <= windowSamples; n += 8)
            for (int k = 0; k < 8; ++k)
                sums[k] += now[n + k] * then[n + k];

        double product = 0.0;

        for (; n < windowSamples; ++n)
            product += (double) now[n] * then[n];

        for (const auto sum : sums)
            product += sum;

        if (energyThen > 0.0)
            best = std::max (best, product / std::sqrt (energyNow * energyThen));
    }

    return (float) std::clamp (best, 0.0, 1.0);
}

//==============================================================================
SpeechMap findSpeech (const SpeechFrames& frames)
{
    const auto hops = frames.energy.size();
    auto smoothedDb = movingAverage (frames.energy, floorSmoothingHops);

    for (auto& level : smoothedDb)
        level = loudnessDb (level);

    const auto floorDb = slidingMinimum (smoothedDb, floorWindowHops);
    SpeechMap map;
    map.active.resize (hops);
    map.voiced.resize (hops);

    for (size_t i = 0; i < hops; ++i)
    {
        const auto level = loudnessDb ((double) frames.energy[i]);
        map.active[i] = level > absoluteGateLufs && level > std::max (floorDb[i], silentFloorDb) + activeAboveFloorDb;
        map.voiced[i] = map.active[i] && frames.voicing[i] > voicedAbove;
    }

    // Runs of active hops, with gaps shorter than a pause bridged.
    std::vector<SpeechStretch> runs;

    for (size_t i = 0; i < hops; ++i)
    {
        if (! map.active[i])
            continue;

        if (! runs.empty() && i - runs.back().end <= bridgedGapHops)
            runs.back().end = i + 1;
        else
            runs.push_back ({ i, i + 1 });
    }

    for (const auto& run : runs)
    {
        if (isSpeech (map, run))
            map.stretches.push_back (run);
        else if (run.end - run.begin >= shortestStretchHops)
            map.sounds.push_back (run);
    }

    return map;
}
} // namespace levelling
