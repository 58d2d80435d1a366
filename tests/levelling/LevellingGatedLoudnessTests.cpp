// The levelling tool's loudness meter against libebur128 itself (EBUR128_MODE_I | EBUR128_MODE_LRA):
// integrated loudness, loudness range and the whole-clip window, on material that gates, on every
// channel layout the library weighs, at several rates, fed in blocks of every size.

#include "GatedLoudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using levelling::GatedLoudness;

// Renders synthetic interleaved float signals and requires the meter to read them as libebur128
// does. In the parameterised test, make() turns a case's generator into audio,
// libebur128Readings() takes the reference in one pass, and meterReadings() feeds the same samples
// to a new meter once for each block size. Both results meet in agrees(), which allows only
// rounding differences. Separate tests cover clips too short for a gating block, digital silence,
// and the channel counts and rates that are accepted or refused.
constexpr double pi = 3.14159265358979323846;

// The filter is libebur128's to the last bit; only the sums of squares are formed in another
// order, which moves a reading by rounding alone.
constexpr double toleranceLu = 1e-9;

struct Readings
{
    // Integrated loudness in LUFS, then range in LU; meterReadings() fills them by position, so
    // the order matters.
    double integrated, range;
};

Readings libebur128Readings (const std::vector<float>& interleaved, int channels, unsigned long rate)
{
    ebur128_state* state = ebur128_init ((unsigned) channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    // The library counts frames, not samples, hence the division by the channel count.
    ebur128_add_frames_float (state, interleaved.data(), interleaved.size() / (size_t) channels);
    Readings readings {};
    ebur128_loudness_global (state, &readings.integrated);
    ebur128_loudness_range (state, &readings.range);
    ebur128_destroy (&state);
    return readings;
}

Readings meterReadings (const std::vector<float>& interleaved, int channels, unsigned long rate, size_t blockFrames)
{
    GatedLoudness meter (channels, (double) rate);
    const auto frames = interleaved.size() / (size_t) channels;

    // The last block is cut to what is left: 40 s at 48 kHz is 1920000 frames, so blocks of 777
    // end with one of 33. blockFrames must not be zero, or start would never advance.
    for (size_t start = 0; start < frames; start += blockFrames)
        meter.addInterleaved (interleaved.data() + start * (size_t) channels, std::min (blockFrames, frames - start));

    return { meter.integratedLufs(), meter.loudnessRangeLu() };
}

bool agrees (double meter, double reference)
{
    // The equality test comes first for readings of minus infinity: subtracting one from the other
    // gives NaN, which fails the tolerance comparison although the two agree.
    return meter == reference || std::abs (meter - reference) <= toleranceLu;
}

// Each channel's sample at a frame, from the channel and the time in seconds.
using Generator = std::function<float (int channel, double seconds, std::mt19937& random)>;

std::vector<float> make (int channels, unsigned long rate, double seconds, const Generator& generator)
{
    // The fixed seed gives every call with the same arguments the same signal. All channels draw
    // from this one generator, frame by frame, so their noise differs.
    std::mt19937 random (7);
    // Rounded rather than truncated, so that a product landing just under a whole number does not
    // lose a frame.
    const auto frames = (size_t) std::llround (seconds * (double) rate);
    std::vector<float> interleaved (frames * (size_t) channels);

    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[i * (size_t) channels + (size_t) c] = generator (c, (double) i / (double) rate, random);

    return interleaved;
}

// Speech-like: noise in phrases of changing level with pauses, which both gates act on.
float phrases (int channel, double seconds, std::mt19937& random)
{
    const auto phrase = (int) (seconds / 1.7);
    const auto inPhrase = std::fmod (seconds, 1.7);
    // Five levels from -12 to -28 dB in 4 dB steps, then round again, with each further channel 3
    // dB lower. Phrase 3 on channel 1 gets -12 - 12 - 3 = -27 dB, a factor of about 0.045.
    const auto level = std::pow (10.0, (-12.0 - 4.0 * (phrase % 5) - 3.0 * channel) / 20.0);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Each 1.7 s phrase is 1.2 s of noise and 0.5 s of exact zeros.
    return inPhrase < 1.2 ? (float) level * noise (random) : 0.0f;
}

float sineThenSilence (int channel, double seconds, std::mt19937&)
{
    return seconds < 4.0 ? (float) (0.5 * std::sin (2.0 * pi * (440.0 + 100.0 * channel) * seconds)) : 0.0f;
}

float steadyNoise (int channel, double, std::mt19937& random)
{
    // Later channels are louder, from 0.05 on channel 0 to 0.4 on channel 7. A wrong weight on a
    // surround, or counting a channel that should be left out, therefore shifts the reading
    // clearly.
    std::normal_distribution<float> noise (0.0f, 0.05f * (float) (channel + 1));
    return noise (random);
}

struct Case
{
    // Also becomes the test's name suffix, so it must be unique and hold only characters
    // GoogleTest accepts there.
    std::string name;
    int channels;
    unsigned long rate;
    double seconds;
    Generator generator;
};

// GoogleTest prints a failing parameter through this; without it the report would show the raw
// bytes of the struct.
std::ostream& operator<< (std::ostream& stream, const Case& c)
{
    return stream << c.name;
}

class GatedLoudnessAgainstLibebur128 : public ::testing::TestWithParam<Case>
{
};

TEST_P (GatedLoudnessAgainstLibebur128, IntegratedAndRangeAgreeWhateverTheBlocks)
{
    const auto& c = GetParam();
    const auto audio = make (c.channels, c.rate, c.seconds, c.generator);
    const auto reference = libebur128Readings (audio, c.channels, c.rate);
    // Two readings of minus infinity would count as agreeing, so a case that gates away entirely
    // would pass without testing anything.
    ASSERT_TRUE (std::isfinite (reference.integrated)) << "the case should be measurable";

    // audio.size() counts samples, which is at least the number of frames, so the last entry feeds
    // the whole signal in one call.
    for (const size_t blockFrames : { (size_t) 1, (size_t) 777, (size_t) 4800, audio.size() })
    {
        const auto readings = meterReadings (audio, c.channels, c.rate, blockFrames);
        EXPECT_TRUE (agrees (readings.integrated, reference.integrated))
            << "blocks of " << blockFrames << ": " << readings.integrated << " against " << reference.integrated;
        EXPECT_TRUE (agrees (readings.range, reference.range))
            << "blocks of " << blockFrames << ": " << readings.range << " against " << reference.range;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Layouts,
    GatedLoudnessAgainstLibebur128,
    ::testing::Values (
        Case { "StereoPhrases48k", 2, 48000, 40.0, phrases },
        Case { "MonoPhrases44k1", 1, 44100, 25.0, phrases },
        // The filter's state decays through the denormal range in the silence.
        Case { "StereoSineThenLongSilence", 2, 48000, 30.0, sineThenSilence },
        Case { "QuadSurroundsWeighted", 4, 48000, 12.0, steadyNoise },
        Case { "FiveChannels", 5, 44100, 12.0, steadyNoise },
        Case { "FivePointOneWithoutTheLfe", 6, 48000, 12.0, phrases },
        Case { "EightChannelsTheLastTwoUncounted", 8, 96000, 8.0, steadyNoise },
        Case { "ThreeChannels22k05", 3, 22050, 15.0, phrases },
        Case { "StereoAtAnOddRate", 2, 11025, 20.0, phrases }),
    [] (const auto& info)
    { return info.param.name; });

TEST (GatedLoudness, ShortClipsReadTheirWindowAsLibebur128Does)
{
    // All shorter than the 400 ms gating block; 0.399 s is 19152 frames where a block needs 19200.
    for (const auto seconds : { 0.05, 0.3, 0.399 })
    {
        const auto audio = make (2, 48000, seconds, steadyNoise);
        const auto windowMs = (unsigned long) (seconds * 1000.0);

        ebur128_state* state = ebur128_init (2, 48000, EBUR128_MODE_I | EBUR128_MODE_LRA);
        ebur128_add_frames_float (state, audio.data(), audio.size() / 2);
        double reference = 0.0, integrated = 0.0;
        ebur128_loudness_window (state, windowMs, &reference);
        ebur128_loudness_global (state, &integrated);
        ebur128_destroy (&state);

        GatedLoudness meter (2, 48000.0);
        meter.addInterleaved (audio.data(), audio.size() / 2);
        EXPECT_TRUE (agrees (meter.windowLufs (windowMs), reference)) << seconds << " s: " << meter.windowLufs (windowMs) << " against " << reference;
        // Exact comparison is right here: with no complete block both sides are minus infinity,
        // not rounded numbers.
        EXPECT_EQ (meter.integratedLufs(), integrated) << "no whole block in " << seconds << " s";
    }
}

TEST (GatedLoudness, SilenceAndNothingReadMinusInfinity)
{
    GatedLoudness meter (2, 48000.0);
    EXPECT_EQ (meter.integratedLufs(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (meter.windowLufs (100), -std::numeric_limits<double>::infinity());

    // Five seconds of stereo: 480000 samples but 240000 frames, and getFramesAdded() must report
    // the latter. The range of silence is 0, whereas its loudness is minus infinity.
    const std::vector<float> silence (48000 * 2 * 5, 0.0f);
    meter.addInterleaved (silence.data(), silence.size() / 2);
    EXPECT_EQ (meter.integratedLufs(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (meter.loudnessRangeLu(), 0.0);
    EXPECT_EQ (meter.getFramesAdded(), 48000 * 5);
}

TEST (GatedLoudness, TakesWhatLibebur128TakesAndRefusesTheRest)
{
    struct Limits
    {
        int channels;
        double rate;
        bool measurable;
    };

    // The limits are tried from both sides: 64 and 65 channels, 16 and 15 Hz, 2822400 and 2822401
    // Hz.
    for (const auto& limits : { Limits { 1, 16.0, true }, Limits { 64, 48000.0, true }, Limits { 1, 2822400.0, true }, Limits { 0, 48000.0, false }, Limits { 65, 48000.0, false }, Limits { 2, 15.0, false }, Limits { 2, 2822401.0, false }, Limits { 2, std::numeric_limits<double>::quiet_NaN(), false } })
    {
        // Converting NaN to an integer is undefined behaviour, so the library is not asked about
        // that row; the null state stands for its refusal.
        ebur128_state* state = limits.channels >= 0 && std::isfinite (limits.rate)
                                   ? ebur128_init ((unsigned) limits.channels, (unsigned long) limits.rate, EBUR128_MODE_I | EBUR128_MODE_LRA)
                                   : nullptr;
        EXPECT_EQ (state != nullptr, limits.measurable) << limits.channels << " channels at " << limits.rate;

        if (state != nullptr)
            ebur128_destroy (&state);

        EXPECT_EQ (GatedLoudness::canMeasure (limits.channels, limits.rate), limits.measurable) << limits.channels << " channels at " << limits.rate;

        // The constructor must refuse the same settings as canMeasure(), by throwing.
        if (! limits.measurable)
            EXPECT_THROW (GatedLoudness (limits.channels, limits.rate), std::invalid_argument);
    }
}
} // namespace
