// The levelling tool's true-peak limiter, judged as the tool judges its output: the true peak is
// read by libebur128 (EBUR128_MODE_TRUE_PEAK) on the float output.

#include "TruePeakLimiter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Every allocation in the test program is counted, so that a test can tell that process()
// makes none.
namespace
{
std::atomic<long> allocationCount { 0 };
}

void* operator new (std::size_t size)
{
    ++allocationCount;
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// GCC, seeing these inlined where a pointer from operator new is deleted, takes the free() for a
// mismatch; these are the matching deallocations of the operator new above.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete (void* memory) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace
{
using levelling::TruePeakLimiter;
using Channels = std::vector<std::vector<float>>;

constexpr double pi = 3.14159265358979323846;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

struct TruePeaks
{
    double whole, fromSplit;
};

// The true peak of all channels in dBTP, as libebur128 reads it: of the whole signal, and of
// the part from frame splitAt on, read in the same pass (cutting the signal there instead
// would start it with a step, whose ringing the meter would read as a peak of its own).
TruePeaks truePeaksDbtp (const Channels& audio, double sampleRate, std::size_t splitAt)
{
    const auto numChannels = audio.size();
    const auto frames = audio[0].size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (sampleRate), EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (frames * numChannels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = audio[c][i];
    ebur128_add_frames_float (state, interleaved.data(), splitAt);
    ebur128_add_frames_float (state, interleaved.data() + splitAt * numChannels, frames - splitAt);
    double whole = 0.0, fromSplit = 0.0;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, c, &channelPeak);
        whole = std::max (whole, channelPeak);
        ebur128_prev_true_peak (state, c, &channelPeak);
        fromSplit = std::max (fromSplit, channelPeak);
    }
    ebur128_destroy (&state);
    return { 20.0 * std::log10 (std::max (whole, 1.0e-20)), 20.0 * std::log10 (std::max (fromSplit, 1.0e-20)) };
}

double truePeakDbtp (const Channels& audio, double sampleRate)
{
    return truePeaksDbtp (audio, sampleRate, 0).whole;
}

// The limiter's output for a whole stream, fed in blocks of blockSize: the stream, then the
// latency's worth of silence, with the first latency samples of the output dropped.
Channels limitStream (TruePeakLimiter& limiter, const Channels& input, int blockSize)
{
    const auto latency = static_cast<std::size_t> (limiter.getLatencySamples());
    Channels buffer = input;
    for (auto& channel : buffer)
        channel.resize (channel.size() + latency, 0.0f);
    const auto total = buffer[0].size();
    std::vector<float*> pointers (buffer.size());
    for (std::size_t start = 0; start < total; start += static_cast<std::size_t> (blockSize))
    {
        const auto count = std::min (static_cast<std::size_t> (blockSize), total - start);
        for (std::size_t c = 0; c < buffer.size(); ++c)
            pointers[c] = buffer[c].data() + start;
        limiter.process (pointers.data(), static_cast<int> (count));
    }
    for (auto& channel : buffer)
        channel.erase (channel.begin(), channel.begin() + static_cast<std::ptrdiff_t> (latency));
    return buffer;
}

Channels limitStream (const Channels& input, double sampleRate, double ceilingDbtp, int blockSize = 4096)
{
    TruePeakLimiter limiter (static_cast<int> (input.size()), sampleRate, ceilingDbtp);
    return limitStream (limiter, input, blockSize);
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Test signals, stereo, with the second channel a little different from the first.
using Generator = std::function<float (std::size_t i, std::size_t channel, double sampleRate)>;

struct Signal
{
    const char* name;
    Generator generate;
};

Generator sine (double frequency, double phase)
{
    return [=] (std::size_t i, std::size_t c, double rate)
    {
        const double f = frequency < 1.0 ? frequency * rate : frequency; // below 1: a fraction of the rate
        return static_cast<float> (std::sin (2.0 * pi * f * static_cast<double> (i) / rate + phase + 0.3 * static_cast<double> (c)));
    };
}

float whiteNoise (std::size_t i, std::size_t c)
{
    // A hash of the position: the same noise on every run and in every test.
    std::uint64_t x = (static_cast<std::uint64_t> (i) << 1 | c) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float> (static_cast<double> (x >> 40) / static_cast<double> (1ull << 23) - 1.0);
}

const std::vector<Signal>& hostileSignals()
{
    static const std::vector<Signal> signals {
        { "sine 997 Hz", sine (997.0, 0.0) },
        { "sine 50 Hz", sine (50.0, 0.2) },
        { "sine near fs/4", sine (0.25 + 1.3e-5, 0.0) },
        { "fs/4 at 45 degrees (+3 dB between the samples)", sine (0.25, pi / 4.0) },
        { "sine at fs/3", sine (1.0 / 3.0, 0.0) },
        { "sine near Nyquist", sine (0.49, 0.4) },
        { "bursts at Nyquist", [] (std::size_t i, std::size_t, double)
          { return i % 1000 < 40 ? ((i & 1) != 0 ? 1.0f : -1.0f) : 0.0f; } },
        { "full-scale square 1 kHz", [] (std::size_t i, std::size_t c, double rate)
          { return std::fmod (static_cast<double> (i + 7 * c) * 1000.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f; } },
        { "clipped sine 440 Hz", [] (std::size_t i, std::size_t, double rate)
          { return static_cast<float> (std::clamp (4.0 * std::sin (2.0 * pi * 440.0 * static_cast<double> (i) / rate), -1.0, 1.0)); } },
        { "white noise bursts", [] (std::size_t i, std::size_t c, double rate)
          { return static_cast<double> (i) / rate - std::floor (static_cast<double> (i) / rate / 0.15) * 0.15 < 0.05 ? whiteNoise (i, c) : 0.0f; } },
        { "random full-scale signs", [] (std::size_t i, std::size_t c, double)
          { return whiteNoise (i, c) < 0.0f ? -1.0f : 1.0f; } },
        { "impulses and doublets", [] (std::size_t i, std::size_t, double)
          { return i % 997 == 0 ? 1.0f : (i % 1499 == 0 ? 1.0f : (i % 1499 == 1 ? -1.0f : 0.0f)); } },
    };
    return signals;
}

Channels render (const Generator& generate, std::size_t frames, double sampleRate, std::size_t numChannels = 2)
{
    Channels audio (numChannels, std::vector<float> (frames));
    for (std::size_t c = 0; c < numChannels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            audio[c][i] = generate (i, c, sampleRate);
    return audio;
}

// The signal scaled so that libebur128 reads its true peak at targetDbtp.
Channels scaledTo (Channels audio, double sampleRate, double targetDbtp)
{
    const auto gain = static_cast<float> (dbToGain (targetDbtp - truePeakDbtp (audio, sampleRate)));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample *= gain;
    return audio;
}

struct Setting
{
    double sampleRate;
    double ceilingDbtp;
};

void PrintTo (const Setting& setting, std::ostream* stream)
{
    *stream << setting.sampleRate << " Hz, ceiling " << setting.ceilingDbtp << " dBTP";
}

std::string settingName (const testing::TestParamInfo<Setting>& info)
{
    const auto tenths = std::lround (-10.0 * info.param.ceilingDbtp);
    return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_ceilingMinus" + std::to_string (tenths / 10) + "_" + std::to_string (tenths % 10) + "dBTP";
}

class LevellingLimiterCeiling : public testing::TestWithParam<Setting>
{
};

TEST_P (LevellingLimiterCeiling, HostileSignalsNeverReadAboveTheCeiling)
{
    const auto [sampleRate, ceiling] = GetParam();
    const auto frames = static_cast<std::size_t> (0.4 * sampleRate);
    for (const auto& signal : hostileSignals())
    {
        for (const double overDb : { 0.5, 6.0, 20.0 })
        {
            SCOPED_TRACE (std::string (signal.name) + ", " + std::to_string (overDb) + " dB over");
            const auto input = scaledTo (render (signal.generate, frames, sampleRate), sampleRate, ceiling + overDb);
            const auto output = limitStream (input, sampleRate, ceiling);
            EXPECT_LE (truePeakDbtp (output, sampleRate), ceiling);
        }
    }
}

// A steady sine limited by N dB comes out at the ceiling, not far under it: the limiter takes
// off what it must and little more.
TEST_P (LevellingLimiterCeiling, SteadySineSettlesAtTheCeiling)
{
    const auto [sampleRate, ceiling] = GetParam();
    for (const double overDb : { 1.0, 6.0, 12.0 })
    {
        SCOPED_TRACE (std::to_string (overDb) + " dB over");
        const auto frames = static_cast<std::size_t> (sampleRate);
        const auto input = scaledTo (render (sine (1000.0, 0.0), frames, sampleRate), sampleRate, ceiling + overDb);
        TruePeakLimiter limiter (2, sampleRate, ceiling);
        const auto output = limitStream (limiter, input, 512);
        // The whole under the ceiling, and the second half, where the gain has long
        // settled, within 0.1 dB of it.
        const auto peaks = truePeaksDbtp (output, sampleRate, frames / 2);
        EXPECT_LE (peaks.whole, ceiling);
        EXPECT_GE (peaks.fromSplit, ceiling - 0.1);
        EXPECT_NEAR (limiter.getDeepestReductionDb(), -overDb, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          LevellingLimiterCeiling,
                          testing::Values (Setting { 44100.0, -1.0 },
                                           Setting { 48000.0, -1.5 },
                                           Setting { 96000.0, -1.0 },
                                           Setting { 8000.0, -1.0 },
                                           Setting { 192000.0, -2.0 }),
                          settingName);

// Wherever the true peak stays under the ceiling, the output is the input, delayed, bit for
// bit: no gain is applied at all.
TEST (LevellingLimiter, UnderTheCeilingTheOutputIsTheDelayedInputBitForBit)
{
    const double sampleRate = 48000.0, ceiling = -1.0;
    const std::vector<Signal> signals {
        { "sine 997 Hz", sine (997.0, 0.0) },
        { "fs/4 at 45 degrees", sine (0.25, pi / 4.0) },
        { "white noise", [] (std::size_t i, std::size_t c, double)
          { return whiteNoise (i, c); } },
        { "denormals and signed zeros, then a sine", [] (std::size_t i, std::size_t c, double rate)
          {
              if (i >= 24000)
                  return static_cast<float> (std::sin (2.0 * pi * 300.0 * static_cast<double> (i) / rate));
              return (i + c) % 3 == 0 ? -0.0f : std::numeric_limits<float>::denorm_min() * static_cast<float> (i % 1000);
          } },
    };
    for (const auto& signal : signals)
    {
        SCOPED_TRACE (signal.name);
        // 0.1 dB under the ceiling, as libebur128 reads it. Its short interpolator reads the
        // true peak of full-band white noise up to 0.8 dB low, where the limiter reads
        // it in full: that one stays 1 dB under.
        const bool fullBand = std::string (signal.name) == "white noise";
        const auto input = scaledTo (render (signal.generate, 48000, sampleRate), sampleRate, ceiling - (fullBand ? 1.0 : 0.1));
        TruePeakLimiter limiter (2, sampleRate, ceiling);
        const auto output = limitStream (limiter, input, 333);
        for (std::size_t c = 0; c < input.size(); ++c)
            EXPECT_TRUE (bitIdentical (output[c], input[c])) << "channel " << c;
        EXPECT_EQ (limiter.getDeepestReductionDb(), 0.0f);
    }
}

// The output does not depend on how the stream is cut into blocks.
TEST (LevellingLimiter, TheOutputIsTheSameWhateverTheBlockSize)
{
    const double sampleRate = 44100.0, ceiling = -1.0;
    const Generator mixture = [] (std::size_t i, std::size_t c, double rate)
    {
        const double t = static_cast<double> (i) / rate;
        const double burst = std::fmod (t, 0.25) < 0.03 ? 3.0 * whiteNoise (i, c) : 0.0;
        return static_cast<float> (0.6 * std::sin (2.0 * pi * 220.0 * t) + burst);
    };
    const auto input = render (mixture, 44100, sampleRate);
    const auto reference = limitStream (input, sampleRate, ceiling, static_cast<int> (input[0].size()));
    ASSERT_GT (truePeakDbtp (input, sampleRate), ceiling + 10.0) << "the input must be limited deeply";
    for (const int blockSize : { 1, 7, 64, 512, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        const auto output = limitStream (input, sampleRate, ceiling, blockSize);
        for (std::size_t c = 0; c < input.size(); ++c)
            EXPECT_TRUE (bitIdentical (output[c], reference[c])) << "channel " << c;
    }
}

// An impulse under the ceiling comes out getLatencySamples() later, unchanged, and nothing
// else comes out; at every rate.
TEST (LevellingLimiter, AnImpulseComesOutExactlyTheLatencyLater)
{
    for (const double sampleRate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 })
    {
        SCOPED_TRACE (std::to_string (sampleRate) + " Hz");
        TruePeakLimiter limiter (1, sampleRate, -1.0);
        const auto latency = static_cast<std::size_t> (limiter.getLatencySamples());
        EXPECT_GT (latency, 0u);
        std::vector<float> audio (latency + 1000, 0.0f);
        const std::size_t at = 100;
        audio[at] = 0.5f;
        float* channel = audio.data();
        limiter.process (&channel, static_cast<int> (audio.size()));
        for (std::size_t i = 0; i < audio.size(); ++i)
            EXPECT_EQ (audio[i], i == at + latency ? 0.5f : 0.0f) << "at sample " << i;
    }
}

// The channels share one gain, and it moves smoothly: no step from one sample to the next is
// bigger than the look-ahead allows, however deep the limiting.
TEST (LevellingLimiter, TheGainIsSharedAndMovesWithoutSteps)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (std::to_string (sampleRate) + " Hz");
        // The left channel carries bursts 20 dB over the ceiling on a tone that never comes
        // near zero, so that the gain can be read from every sample; the right one only
        // the tone, far under the ceiling, and so only the gain that the left one asks for.
        const Generator signal = [] (std::size_t i, std::size_t c, double rate)
        {
            const double t = static_cast<double> (i) / rate;
            const double tone = 0.2 + 0.1 * std::sin (2.0 * pi * 150.0 * t);
            const bool inBurst = std::fmod (t + 0.1, 0.2) < 0.005;
            return static_cast<float> (c == 0 && inBurst ? tone + 8.0 * (0.5 + 0.5 * whiteNoise (i, c)) : tone);
        };
        const auto input = render (signal, static_cast<std::size_t> (sampleRate), sampleRate);
        const auto output = limitStream (input, sampleRate, -1.0, 256);
        EXPECT_LE (truePeakDbtp (output, sampleRate), -1.0);

        double previous = static_cast<double> (output[1][0]) / static_cast<double> (input[1][0]);
        double deepest = 1.0, biggestStep = 0.0;
        for (std::size_t i = 0; i < input[0].size(); ++i)
        {
            const double gain = static_cast<double> (output[1][i]) / static_cast<double> (input[1][i]);
            EXPECT_NEAR (static_cast<double> (output[0][i]), gain * static_cast<double> (input[0][i]), 1.0e-6 + 1.0e-6 * std::abs (input[0][i]))
                << "at sample " << i;
            biggestStep = std::max (biggestStep, std::abs (gain - previous));
            deepest = std::min (deepest, gain);
            previous = gain;
        }
        EXPECT_LT (deepest, 0.15) << "the bursts must be limited by about 20 dB";
        // Falling by 0.9 takes no less than a millisecond.
        EXPECT_LT (biggestStep, 0.9 / (0.001 * sampleRate));
    }
}

// A NaN or an infinity comes out as silence and leaves nothing behind: the samples around
// it pass untouched, and the limiter still limits what follows.
TEST (LevellingLimiter, NonFiniteSamplesComeOutAsSilenceAndLeaveNoTrace)
{
    const double sampleRate = 48000.0, ceiling = -1.0;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (const float value : bad)
    {
        SCOPED_TRACE (std::to_string (value));
        auto input = scaledTo (render (sine (440.0, 0.0), 48000, sampleRate), sampleRate, ceiling - 6.0);
        const std::size_t spoiled[] = { 1000, 1001, 7000 };
        for (const auto at : spoiled)
            input[0][at] = value;
        // Then a stretch 10 dB over the ceiling.
        for (std::size_t i = 30000; i < input[0].size(); ++i)
            for (auto& channel : input)
                channel[i] = channel[i] * static_cast<float> (dbToGain (16.0));

        TruePeakLimiter limiter (2, sampleRate, ceiling);
        const auto output = limitStream (limiter, input, 100);
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::size_t i = 0; i < 20000; ++i)
            {
                const bool isSpoiled = c == 0 && std::find (std::begin (spoiled), std::end (spoiled), i) != std::end (spoiled);
                const float expected = isSpoiled ? 0.0f : input[c][i];
                ASSERT_EQ (std::memcmp (&output[c][i], &expected, sizeof (float)), 0) << "channel " << c << " sample " << i;
            }
        }
        for (const auto& channel : output)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x)
                                      { return std::isfinite (x); }));
        EXPECT_LE (truePeakDbtp (output, sampleRate), ceiling);
        EXPECT_NEAR (limiter.getDeepestReductionDb(), -10.0, 0.2);
    }
}

TEST (LevellingLimiter, ResetReturnsToTheStateAfterConstruction)
{
    const double sampleRate = 48000.0;
    const auto loud = scaledTo (render (sine (997.0, 0.0), 24000, sampleRate), sampleRate, 6.0);

    TruePeakLimiter used (2, sampleRate, -1.0);
    limitStream (used, loud, 512);
    EXPECT_LT (used.getDeepestReductionDb(), -6.0f);
    used.reset();
    EXPECT_EQ (used.getDeepestReductionDb(), 0.0f);

    TruePeakLimiter fresh (2, sampleRate, -1.0);
    const auto expected = limitStream (fresh, loud, 512);
    const auto afterReset = limitStream (used, loud, 512);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_TRUE (bitIdentical (afterReset[c], expected[c]));
}

// Only the constructor allocates: processing blocks of any size, limiting deeply, reading the
// reduction and resetting make no allocation.
TEST (LevellingLimiter, AllocatesOnlyWhenConstructed)
{
    const double sampleRate = 96000.0;
    auto audio = scaledTo (render ([] (std::size_t i, std::size_t c, double)
                                   { return whiteNoise (i, c); },
                                   20000,
                                   sampleRate),
                           sampleRate,
                           12.0);
    const long beforeConstruction = allocationCount.load();
    TruePeakLimiter limiter (2, sampleRate, -1.0);
    EXPECT_GT (allocationCount.load(), beforeConstruction) << "the counter must see the constructor's allocations";

    const long before = allocationCount.load();
    std::size_t done = 0;
    for (const std::size_t blockSize : { 1u, 7u, 4096u, 0u, 12000u })
    {
        float* block[] = { audio[0].data() + done, audio[1].data() + done };
        limiter.process (block, static_cast<int> (blockSize));
        done += blockSize;
    }
    const float deepest = limiter.getDeepestReductionDb();
    limiter.reset();
    const long after = allocationCount.load();

    EXPECT_EQ (after, before);
    EXPECT_LT (deepest, -10.0f) << "the limiter must have worked";
}

TEST (LevellingLimiter, RejectsSettingsOutsideItsRanges)
{
    EXPECT_THROW (TruePeakLimiter (0, 48000.0, -1.0), std::invalid_argument);
    EXPECT_THROW (TruePeakLimiter (2, 7999.0, -1.0), std::invalid_argument);
    EXPECT_THROW (TruePeakLimiter (2, 768001.0, -1.0), std::invalid_argument);
    EXPECT_THROW (TruePeakLimiter (2, 48000.0, 0.5), std::invalid_argument);
    EXPECT_THROW (TruePeakLimiter (2, 48000.0, -31.0), std::invalid_argument);
    EXPECT_THROW (TruePeakLimiter (2, std::numeric_limits<double>::quiet_NaN(), -1.0), std::invalid_argument);
    EXPECT_NO_THROW (TruePeakLimiter (1, 8000.0, -30.0));
    EXPECT_NO_THROW (TruePeakLimiter (6, 768000.0, 0.0));
}
} // namespace
