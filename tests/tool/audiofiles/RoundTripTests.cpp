/*
 * Writes tones in many encodings, reads them back and checks that the format, the length and the
 * audio survive. roundTrips() builds the list of cases, GoogleTest runs the one test body for each
 * of them, and roundTripName() gives each a readable name. How close the audio must be depends on
 * the samples: exact for floating point, within a step or so for whole numbers, and within a share
 * of the signal's level for lossy codecs.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
struct RoundTrip
{
    Encoding encoding;
    int channels;
    double sampleRate;
};

std::vector<RoundTrip> roundTrips()
{
    const std::vector<Encoding> encodings {
        { Container::wav, SampleFormat::int8 },
        wav16,
        wav24,
        { Container::wav, SampleFormat::int32 },
        wavFloat,
        { Container::wav, SampleFormat::float64 },
        aiff16,
        { Container::aiff, SampleFormat::int24 },
        { Container::aiff, SampleFormat::int32 },
        { Container::aiff, SampleFormat::float32 },
        { Container::flac, SampleFormat::int8 },
        flac16,
        flac24,
        vorbis,
        opus,
        mp3,
    };

    std::vector<RoundTrip> trips;

    // Fifteen encodings take both channel counts and both rates, 60 cases, and Opus adds 2 at its
    // one rate. The three cases after the loop add a low rate, six channels and a very high rate,
    // which makes 65.
    for (const auto& encoding : encodings)
        for (const auto channels : { 1, 2 })
            for (const auto rate : { 44100.0, 48000.0 })
                if (encoding.container != Container::opus || rate == 48000.0) // Opus runs at 48 kHz only
                    trips.push_back ({ encoding, channels, rate });

    trips.push_back ({ wav16, 1, 8000.0 });
    trips.push_back ({ wav24, 6, 96000.0 });
    trips.push_back ({ wavFloat, 1, 768000.0 });
    return trips;
}

// GoogleTest allows only letters, digits and underscores here and needs each name to be unique.
// Spaces and hyphens are dropped, so "WAV 16-bit_2ch_44100" becomes "WAV16bit_2ch_44100".
std::string roundTripName (const ::testing::TestParamInfo<RoundTrip>& info)
{
    const auto& trip = info.param;
    return (levelling::describe (trip.encoding) + "_" + juce::String (trip.channels) + "ch_" + juce::String ((int) trip.sampleRate))
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        .toStdString();
}

class ToolAudioFilesRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P (ToolAudioFilesRoundTrip, KeepsRateChannelsLengthEncodingAndTheAudio)
{
    const auto& trip = GetParam();
    ScratchFolder folder;
    const auto file = folder / ("out" + levelling::extensionFor (trip.encoding.container));
    // 10007 frames do not fill a whole number of MP3 frames of 1152 samples or Opus packets of
    // 960, so the length matches only if the codec's padding is left out on reading.
    const auto audio = tones (trip.channels, 10007, trip.sampleRate);
    writeAudio (file, trip.encoding, trip.sampleRate, audio);

    AudioFileReader reader (file, "out");
    EXPECT_EQ (reader.getSampleRate(), trip.sampleRate);
    EXPECT_EQ (reader.getNumChannels(), trip.channels);
    EXPECT_EQ (reader.getLength(), audio.getNumSamples());
    EXPECT_EQ (levelling::describe (reader.getEncoding()), levelling::describe (trip.encoding));

    const auto read = readAll (reader);
    const auto bits = bitsOf (trip.encoding.sampleFormat);

    if (trip.encoding.sampleFormat == SampleFormat::lossy)
    {
        // A codec changes the samples, but not where the tones are: a frame's shift would
        // leave an error of 6 %.
        for (int channel = 0; channel < trip.channels; ++channel)
        {
            juce::AudioBuffer<float> error (1, read.getNumSamples());
            error.copyFrom (0, 0, audio, channel, 0, audio.getNumSamples());
            // The gain of -1 subtracts what was read from the original, which leaves the error
            // alone in the buffer.
            error.addFrom (0, 0, read, channel, 0, read.getNumSamples(), -1.0f);
            EXPECT_LT (error.getRMSLevel (0, 0, error.getNumSamples()), 0.05f * audio.getRMSLevel (channel, 0, audio.getNumSamples())) << "channel " << channel;
        }
    }
    else if (bits == 0)
    {
        // Zero bits stand for floating-point samples here, which must come back unchanged.
        EXPECT_EQ (largestDifference (read, audio), 0.0f);
    }
    else
    {
        // Within dither and rounding of the steps, and on them: libsndfile's float reading
        // divides by 2^(bits - 1) exactly.
        const auto step = std::ldexp (1.0f, 1 - bits);
        // For 16 bits the step is 2^-15 and the limit 1.5 times that. The floor of 2^-24, the
        // rounding of a float just below 1, counts only at 32 bits, where 1.5 steps of 2^-31 are
        // finer than a float can hold near full scale.
        EXPECT_LE (largestDifference (read, audio), std::max (1.5f * step, std::ldexp (1.0f, -24)));

        // Left out at 32 bits, since a float has only 24 significant bits and cannot hold every
        // step of 2^-31.
        if (bits < 32)
        {
            EXPECT_EQ (samplesBetweenSteps (read, step), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Encodings, ToolAudioFilesRoundTrip, ::testing::ValuesIn (roundTrips()), roundTripName);
} // namespace
