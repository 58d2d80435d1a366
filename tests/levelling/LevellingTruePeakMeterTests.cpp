// The levelling tool's true-peak meter against libebur128 itself (EBUR128_MODE_TRUE_PEAK), on
// signals that are hard on an interpolator, at every oversampling libebur128 uses, fed planar,
// interleaved and as whole numbers in blocks of every size.

#include "TruePeakMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using levelling::TruePeakMeter;
using Channels = std::vector<std::vector<float>>;

constexpr double pi = 3.14159265358979323846;

// The meter sums as libebur128 does and reads the same to the last bit on x86-64; where the
// two are compiled differently (libebur128 with fused multiply-adds, say) a point may round to
// the neighbouring float. Two steps of single precision, 2e-6 dB, is the most allowed.
constexpr double tolerance = 1.0 / (1 << 22);

bool sameReading (double meter, double reference)
{
    return meter == reference || std::abs (meter - reference) <= tolerance * reference;
}

// The samples as 32-bit whole numbers, full scale 2^31, clamped.
std::vector<int> toInts (const std::vector<float>& interleaved)
{
    std::vector<int> ints (interleaved.size());
    for (std::size_t i = 0; i < ints.size(); ++i)
    {
        const double scaled = std::clamp (static_cast<double> (interleaved[i]) * 2147483648.0, static_cast<double> (INT_MIN), static_cast<double> (INT_MAX));
        ints[i] = static_cast<int> (std::lround (scaled));
    }
    return ints;
}

std::vector<float> interleave (const Channels& audio)
{
    const auto numChannels = audio.size(), frames = audio[0].size();
    std::vector<float> interleaved (frames * numChannels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = audio[c][i];
    return interleaved;
}

// libebur128's true peak of each channel, from one call with the whole stream.
template <typename Sample>
std::vector<double> libebur128Peaks (const std::vector<Sample>& interleaved, std::size_t numChannels, double sampleRate)
{
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (sampleRate), EBUR128_MODE_TRUE_PEAK);
    const auto frames = interleaved.size() / numChannels;
    if constexpr (std::is_same_v<Sample, int>)
        ebur128_add_frames_int (state, interleaved.data(), frames);
    else
        ebur128_add_frames_float (state, interleaved.data(), frames);
    std::vector<double> peaks (numChannels);
    for (std::size_t c = 0; c < numChannels; ++c)
        ebur128_true_peak (state, static_cast<unsigned> (c), &peaks[c]);
    ebur128_destroy (&state);
    return peaks;
}

enum class Feed
{
    planarFloats,
    interleavedFloats,
    interleavedInts
};

const char* nameOf (Feed feed)
{
    return feed == Feed::planarFloats ? "planar floats" : (feed == Feed::interleavedFloats ? "interleaved floats" : "interleaved ints");
}

// The meter's reading of each channel and of all, fed in blocks of the sizes nextBlockSize
// gives in turn, or all of blockSize frames.
struct Readings
{
    std::vector<double> channels;
    double all = 0.0;
};

Readings meterReadings (const Channels& audio, double sampleRate, Feed feed, const std::function<int()>& nextBlockSize)
{
    const auto numChannels = audio.size(), frames = audio[0].size();
    const auto interleaved = interleave (audio);
    const auto ints = toInts (interleaved);
    TruePeakMeter meter (static_cast<int> (numChannels), sampleRate);
    std::vector<const float*> pointers (numChannels);
    for (std::size_t start = 0; start < frames;)
    {
        const auto count = std::min (static_cast<std::size_t> (nextBlockSize()), frames - start);
        if (feed == Feed::planarFloats)
        {
            for (std::size_t c = 0; c < numChannels; ++c)
                pointers[c] = audio[c].data() + start;
            meter.addPlanar (pointers.data(), static_cast<int> (count));
        }
        else if (feed == Feed::interleavedFloats)
        {
            meter.addInterleaved (interleaved.data() + start * numChannels, static_cast<int> (count));
        }
        else
        {
            meter.addInterleaved (ints.data() + start * numChannels, static_cast<int> (count));
        }
        start += count;
    }
    Readings readings;
    for (std::size_t c = 0; c < numChannels; ++c)
        readings.channels.push_back (meter.getTruePeak (static_cast<int> (c)));
    readings.all = meter.getTruePeak();
    return readings;
}

Readings meterReadings (const Channels& audio, double sampleRate, Feed feed, int blockSize)
{
    return meterReadings (audio, sampleRate, feed, [blockSize]
                          { return blockSize; });
}

// The same stream read by libebur128 and by the meter, fed every way and in blocks of 1, 7
// and 4096 frames: every reading libebur128's to within float rounding, and the meter's
// readings of one feed identical whatever the blocks.
void expectLibebur128sReadings (const Channels& audio, double sampleRate)
{
    const auto numChannels = audio.size();
    const auto interleaved = interleave (audio);
    const bool finite = std::all_of (interleaved.begin(), interleaved.end(), [] (float x)
                                     { return std::isfinite (x); });
    const auto fromFloats = libebur128Peaks (interleaved, numChannels, sampleRate);
    const auto fromInts = libebur128Peaks (toInts (interleaved), numChannels, sampleRate);

    for (const auto feed : { Feed::planarFloats, Feed::interleavedFloats, Feed::interleavedInts })
    {
        if (feed == Feed::interleavedInts && ! finite)
            continue;
        const auto& reference = feed == Feed::interleavedInts ? fromInts : fromFloats;
        const double referenceAll = *std::max_element (reference.begin(), reference.end());
        const auto inOneBlock = meterReadings (audio, sampleRate, feed, static_cast<int> (audio[0].size()));
        for (const int blockSize : { 1, 7, 4096 })
        {
            SCOPED_TRACE (std::string (nameOf (feed)) + " in blocks of " + std::to_string (blockSize));
            const auto readings = meterReadings (audio, sampleRate, feed, blockSize);
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                EXPECT_PRED2 (sameReading, readings.channels[c], reference[c]) << "channel " << c;
                EXPECT_EQ (readings.channels[c], inOneBlock.channels[c]) << "channel " << c;
            }
            EXPECT_PRED2 (sameReading, readings.all, referenceAll);
        }
    }
}

// Test signals: each channel a little different from the first.
using Generator = std::function<float (std::size_t i, std::size_t channel, double sampleRate)>;

struct Signal
{
    const char* name;
    Generator generate;
};

Generator sine (double fractionOfRate, double phase, double amplitude)
{
    return [=] (std::size_t i, std::size_t c, double)
    {
        const double f = fractionOfRate * (1.0 + 1.0e-4 * static_cast<double> (c));
        return static_cast<float> (amplitude * std::sin (2.0 * pi * f * static_cast<double> (i) + phase));
    };
}

float whiteNoise (std::size_t i, std::size_t c)
{
    // A hash of the position: the same noise on every run.
    std::uint64_t x = (static_cast<std::uint64_t> (i) << 3 | c) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float> (static_cast<double> (x >> 40) / static_cast<double> (1ull << 23) - 1.0);
}

// Two blocks of 4096 frames and a part of a third, and several of the meter's own runs.
constexpr std::size_t streamFrames = 9000;

const std::vector<Signal>& hostileSignals()
{
    static const std::vector<Signal> signals {
        // The samples at 0.707, the waveform at 1 between them: +3 dB.
        { "fs/4 at 45 degrees", sine (0.25, pi / 4.0, 1.0) },
        { "sine near fs/4", sine (0.25 + 1.3e-5, 0.1, 0.9) },
        { "sine near Nyquist", sine (0.49, 0.4, 0.5) },
        { "full-scale square", [] (std::size_t i, std::size_t c, double)
          { return (i + c) % (6 + 2 * c) < 3 + c ? 1.0f : -1.0f; } },
        { "clipped noise", [] (std::size_t i, std::size_t c, double)
          { return std::clamp (3.0f * whiteNoise (i, c), -1.0f, 1.0f); } },
        // Full-scale impulses from the very first sample to the very last: the first rings
        // against the silence before the stream, the last is past every point read.
        { "impulses", [] (std::size_t i, std::size_t c, double)
          { return i == 0 || i == streamFrames - 1 - c || i % (501 + c) == 0 ? ((i / 7) % 2 != 0 ? -1.0f : 1.0f) : 0.0f; } },
        // A burst at the Nyquist frequency in the last samples, whose points the stream ends
        // before.
        { "burst at the end", [] (std::size_t i, std::size_t c, double)
          { return i + 6 + c >= streamFrames ? ((i & 1) != 0 ? 0.9f : -0.9f) : 0.0f; } },
        { "silence", [] (std::size_t, std::size_t, double)
          { return 0.0f; } },
        // The step from the silence before the stream rings.
        { "DC", [] (std::size_t, std::size_t c, double)
          { return 0.5f - 0.1f * static_cast<float> (c); } },
        // Below the smallest normal float, which libebur128 flushes its points to zero:
        // only the samples read.
        { "denormal fs/4 at 45 degrees", sine (0.25, pi / 4.0, 1.0e-39) },
        // Whole numbers that round up to full scale in single precision.
        { "square at the largest whole number", [] (std::size_t i, std::size_t, double)
          { return (i / 5) % 2 != 0 ? 1.0f : -1.0f; } },
        // A NaN, and the points whose kernel reaches it, do not count; an infinity reads as
        // one. Neither has a whole-number form.
        { "sine with a NaN", [] (std::size_t i, std::size_t c, double)
          { return i == 4000 + c ? std::numeric_limits<float>::quiet_NaN() : static_cast<float> (0.5 * std::sin (0.05 * static_cast<double> (i))); } },
        { "NaN on a peak", [] (std::size_t i, std::size_t, double)
          { return i == 300 ? std::numeric_limits<float>::quiet_NaN() : (i == 302 ? 0.8f : (i % 2 != 0 ? 0.3f : -0.3f)); } },
        { "sine with an infinity", [] (std::size_t i, std::size_t c, double)
          { return i == 5000 + c ? -std::numeric_limits<float>::infinity() : static_cast<float> (0.5 * std::sin (0.05 * static_cast<double> (i))); } },
        // Samples near the largest float, whose points lie beyond it.
        { "square near the largest float", [] (std::size_t i, std::size_t, double)
          { return (i / 2) % 2 != 0 ? 3.0e38f : -3.0e38f; } },
    };
    return signals;
}

Channels render (const Generator& generate, std::size_t numChannels, double sampleRate)
{
    Channels audio (numChannels, std::vector<float> (streamFrames));
    for (std::size_t c = 0; c < numChannels; ++c)
        for (std::size_t i = 0; i < streamFrames; ++i)
            audio[c][i] = generate (i, c, sampleRate);
    return audio;
}

std::string nameOfRate (const testing::TestParamInfo<double>& info)
{
    return std::to_string (static_cast<int> (info.param)) + "Hz";
}

class LevellingTruePeakMeterRates : public testing::TestWithParam<double>
{
};

// Every hostile signal in stereo, at every rate.
TEST_P (LevellingTruePeakMeterRates, HostileSignalsReadAsLibebur128ReadsThem)
{
    const double sampleRate = GetParam();
    for (const auto& signal : hostileSignals())
    {
        SCOPED_TRACE (signal.name);
        expectLibebur128sReadings (render (signal.generate, 2, sampleRate), sampleRate);
    }
}

// One channel; six and eight, each carrying a different hostile signal.
TEST_P (LevellingTruePeakMeterRates, EveryChannelCountReadsAsLibebur128ReadsIt)
{
    const double sampleRate = GetParam();
    const auto& signals = hostileSignals();
    for (const std::size_t numChannels : { std::size_t { 1 }, std::size_t { 6 }, std::size_t { 8 } })
    {
        SCOPED_TRACE (std::to_string (numChannels) + " channels");
        const Generator mixture = [&signals] (std::size_t i, std::size_t c, double rate)
        {
            // Finite signals only, so that every feed is compared.
            return signals[(3 * c + 1) % 11].generate (i, c, rate);
        };
        expectLibebur128sReadings (render (mixture, numChannels, sampleRate), sampleRate);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          LevellingTruePeakMeterRates,
                          testing::Values (8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                          nameOfRate);

// A long stream cut into blocks of random sizes up to 65536 frames reads what it reads in one
// block, and what libebur128 reads.
TEST (LevellingTruePeakMeter, RandomBlocksUpTo65536FramesReadTheSame)
{
    const double sampleRate = 48000.0;
    Channels audio (2, std::vector<float> (300000));
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < audio[c].size(); ++i)
            audio[c][i] = static_cast<float> (0.3 * std::sin (2.0 * pi * 11990.0 * static_cast<double> (i) / sampleRate)) + 0.6f * whiteNoise (i, c);
    const auto reference = libebur128Peaks (interleave (audio), 2, sampleRate);
    const auto whole = meterReadings (audio, sampleRate, Feed::planarFloats, static_cast<int> (audio[0].size()));
    for (const std::uint32_t seed : { 1u, 2u })
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> sizes (1, seed == 1 ? 65536 : 40);
        const auto readings = meterReadings (audio, sampleRate, Feed::interleavedFloats, [&]
                                             { return sizes (random); });
        for (std::size_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ (readings.channels[c], whole.channels[c]);
            EXPECT_PRED2 (sameReading, readings.channels[c], reference[c]);
        }
    }
}

// libebur128 interpolates whole numbers rounded to single precision, and among its points are
// the samples themselves, each read once the kernel has passed it; its sample peaks are exact.
// An impulse of 2^31 - 1, which rounds up to full scale, therefore reads 1 in the middle of the
// stream and just under 1 as its last sample (and always at 192 kHz, with no interpolator).
// Every reading here is a sample, with no sum in it: it must be libebur128's to the bit.
TEST (LevellingTruePeakMeter, WholeNumbersReadAsLibebur128RoundsThem)
{
    for (const double sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        std::vector<double> references;
        for (const std::size_t position : { std::size_t { 100 }, std::size_t { 199 } })
        {
            SCOPED_TRACE (std::to_string (sampleRate) + " Hz, impulse at " + std::to_string (position));
            std::vector<int> impulse (200, 0);
            impulse[position] = INT_MAX;
            TruePeakMeter meter (1, sampleRate);
            meter.addInterleaved (impulse.data(), 200);
            references.push_back (libebur128Peaks (impulse, 1, sampleRate)[0]);
            EXPECT_EQ (meter.getTruePeak(), references.back());
        }
        if (sampleRate < 192000.0)
        {
            EXPECT_GT (references[0], references[1]) << "the two impulses must read differently";
        }
    }
}

// After reset() the meter reads as a new one: no peak and no history is left of what came
// before, not even a loud sample just before the reset.
TEST (LevellingTruePeakMeter, ResetForgetsThePeaksAndTheHistory)
{
    const double sampleRate = 44100.0;
    std::vector<float> loud (64, 0.0f), quiet (256);
    loud.back() = 1.0f;
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = static_cast<float> (0.1 * std::sin (0.3 * static_cast<double> (i)));

    TruePeakMeter fresh (1, sampleRate), reused (1, sampleRate);
    const float* quietData = quiet.data();
    const float* loudData = loud.data();
    fresh.addPlanar (&quietData, 256);
    reused.addPlanar (&loudData, 64);
    ASSERT_GE (reused.getTruePeak(), 1.0);
    reused.reset();
    EXPECT_EQ (reused.getTruePeak(), 0.0);
    reused.addPlanar (&quietData, 256);
    EXPECT_EQ (reused.getTruePeak(), fresh.getTruePeak());
    EXPECT_PRED2 (sameReading, fresh.getTruePeak(), libebur128Peaks (quiet, 1, sampleRate)[0]);
}

TEST (LevellingTruePeakMeter, AChannelItDoesNotHaveReadsZero)
{
    TruePeakMeter meter (2, 48000.0);
    const std::vector<float> loud (64, 0.9f);
    meter.addInterleaved (loud.data(), 32);
    EXPECT_GT (meter.getTruePeak (1), 0.9);
    EXPECT_EQ (meter.getTruePeak (2), 0.0);
    EXPECT_EQ (meter.getTruePeak (-1), 0.0);
}

TEST (LevellingTruePeakMeter, RejectsSettingsOutsideItsRanges)
{
    EXPECT_THROW (TruePeakMeter (0, 48000.0), std::invalid_argument);
    EXPECT_THROW (TruePeakMeter (2, 7999.0), std::invalid_argument);
    EXPECT_THROW (TruePeakMeter (2, 768001.0), std::invalid_argument);
    EXPECT_THROW (TruePeakMeter (2, std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_NO_THROW (TruePeakMeter (8, 8000.0));
    EXPECT_NO_THROW (TruePeakMeter (1, 768000.0));
}
} // namespace
