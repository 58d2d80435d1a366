/*
 * Writes known signals with writeAudio, reads them back with readFile and measures what happened
 * to the samples on the way. The dither tests look at the statistics of the error, then at whether
 * the same audio and seed give the same file. The level tests compare the count of clipped samples
 * and the peak, as the writer reports them, with what was put in. Seeds are fixed, so the
 * tolerances are met or missed alike on each run. Files live in a ScratchFolder, which deletes
 * them at the end of its scope, so they must be read before that.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
/** The quantisation error of each sample in LSB, writing the audio as 16-bit WAV. */
std::vector<double> errorsIn16Bit (const juce::AudioBuffer<float>& audio)
{
    // The folder goes when this function returns; by then the audio has been read into memory.
    ScratchFolder folder;
    writeAudio (folder / "dithered.wav", wav16, 48000.0, audio, 99);
    const auto read = readFile (folder / "dithered.wav");
    std::vector<double> errors;

    // A 16-bit step is 1/32768 of full scale, so a sample of 1000.25 steps stored as 1001 gives an
    // error of 0.75. The error is taken from the float handed to the writer, so the rounding of a
    // test's double to float does not count. Only the first channel is measured.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        errors.push_back (((double) read.getSample (0, i) - (double) audio.getSample (0, i)) * 32768.0);

    return errors;
}

TEST (ToolAudioFilesDither, ALevelOnAStepGoesOneStepEitherWayAnEighthOfTheTimeEach)
{
    // Triangular dither over (-1, 1) LSB is past half a step either way with a chance of 1/8.
    for (const auto steps : { 0.0, 1000.0, -20000.0 })
    {
        SCOPED_TRACE (steps);
        std::map<long, int> counts;

        // The levels are whole numbers of steps, so the errors are whole as well and lround merely
        // turns them into keys.
        for (const auto error : errorsIn16Bit (constant (200000, steps / 32768.0)))
            ++counts[std::lround (error)];

        // Checked first because counts[-1] would add a missing key and hide that an outcome never
        // came up. A fourth key would mean an error of two steps or more.
        ASSERT_EQ (counts.size(), 3u);
        // The chance that the dither exceeds half a step is the area of the triangle's tip, 0.5 *
        // 0.5 / 2 = 0.125. Both tips together leave 0.75 for no change. Over 200000 samples the
        // tolerance of 0.005 is at least five standard errors.
        EXPECT_NEAR (counts[-1] / 200000.0, 0.125, 0.005);
        EXPECT_NEAR (counts[0] / 200000.0, 0.75, 0.005);
        EXPECT_NEAR (counts[1] / 200000.0, 0.125, 0.005);
    }
}

TEST (ToolAudioFilesDither, ErrorIsUnbiasedWithAQuarterStepSquaredVarianceAtAnyLevel)
{
    // TPDF noise (1/6 LSB²) plus rounding (1/12 LSB²), whatever the level between the steps.
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> audio;
    } rows[] = {
        { "a quarter step above one", constant (100000, 1000.25 / 32768.0) },
        { "half way between", constant (100000, -77.5 / 32768.0) },
        { "0.3 step", constant (100000, 0.3 / 32768.0) },
        { "a slow sine", testing_support::makeSignal (1, 100000, [] (int, int i)
                                                      { return (float) (300.37 * std::sin (i * 0.0004) / 32768.0); }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto errors = errorsIn16Bit (row.audio);
        double sum = 0.0, sumOfSquares = 0.0, largest = 0.0;

        for (const auto error : errors)
        {
            sum += error;
            sumOfSquares += error * error;
            largest = std::max (largest, std::abs (error));
        }

        const auto mean = sum / (double) errors.size();
        // The dither stays below one step and rounding adds at most half a step.
        EXPECT_LT (largest, 1.5);
        // The error has a standard deviation of half a step, so the mean of 100000 has one of
        // about 0.0016, well inside the tolerance.
        EXPECT_NEAR (mean, 0.0, 0.01);
        // The mean of the squares less the square of the mean is the variance, and 1/6 + 1/12 =
        // 0.25.
        EXPECT_NEAR (sumOfSquares / (double) errors.size() - mean * mean, 0.25, 0.01);
    }
}

TEST (ToolAudioFilesDither, ASineOfAThirdOfAStepIsKept)
{
    // Rounded without dither it would be silence; with it, the sine is in the noise, whole.
    const auto frequency = 1000.0 / 48000.0 * juce::MathConstants<double>::twoPi;
    // 96000 samples at 48 to a cycle are 2000 whole cycles, so the sine and cosine sums below do
    // not leak into each other.
    const auto sine = testing_support::makeSignal (1, 96000, [frequency] (int, int i)
                                                   { return (float) (0.3 * std::sin (frequency * i) / 32768.0); });
    ScratchFolder folder;
    writeAudio (folder / "quiet.wav", wav16, 48000.0, sine, 5);
    const auto read = readFile (folder / "quiet.wav");

    // Correlating with a sine and a cosine of the same frequency picks the tone out of noise that
    // is stronger than it is.
    double inPhase = 0.0, inQuadrature = 0.0;

    for (int i = 0; i < read.getNumSamples(); ++i)
    {
        inPhase += read.getSample (0, i) * 32768.0 * std::sin (frequency * i);
        inQuadrature += read.getSample (0, i) * 32768.0 * std::cos (frequency * i);
    }

    // The squared sine sums to half the number of samples, so doubling the average gives back the
    // amplitude, 0.3. The noise moves this estimate by about 0.002, far less than the tolerance.
    EXPECT_NEAR (2.0 * inPhase / read.getNumSamples(), 0.3, 0.02);
    // A result near zero shows that the tone kept its phase.
    EXPECT_NEAR (2.0 * inQuadrature / read.getNumSamples(), 0.0, 0.02);
}

TEST (ToolAudioFilesDither, TheSameAudioAndSeedGiveTheSameBytesInAnyBlocksAtAnyTime)
{
    const struct
    {
        Encoding encoding;
        // Says whether the seed may affect the samples. For the 32-bit and floating-point rows it
        // must not.
        bool dithered;
    } rows[] = {
        { { Container::wav, SampleFormat::int8 }, true },
        { wav16, true },
        { wav24, true },
        { flac16, true },
        { flac24, true },
        { aiff16, true },
        { { Container::aiff, SampleFormat::int24 }, true },
        { { Container::wav, SampleFormat::int32 }, false },
        { wavFloat, false },
        { { Container::wav, SampleFormat::float64 }, false },
        { { Container::aiff, SampleFormat::float32 }, false },
    };

    const auto audio = noise (2, 20000);
    ScratchFolder folder;
    // The description goes into the name because several rows share an extension and would
    // overwrite one another: wav16 gives wholeWAV-16-bit.wav.
    const auto named = [&] (const auto& row, const char* name)
    { return folder / (name + levelling::describe (row.encoding).replace (" ", "-") + levelling::extensionFor (row.encoding.container)); };

    // The others are written in a later second than the first: a file stamped with the time of
    // its writing would differ.
    for (const auto& row : rows)
        writeAudio (named (row, "whole"), row.encoding, 44100.0, audio, 7);

    // Waits until the clock shows another second. One wait serves all the rows, since their first
    // files are already written.
    for (const auto started = std::time (nullptr); std::time (nullptr) == started;)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding));
        // 999 does not divide 20000, so the last of the 21 blocks holds only 20 samples.
        writeAudio (named (row, "blocks"), row.encoding, 44100.0, audio, 7, 999);
        writeAudio (named (row, "reseeded"), row.encoding, 44100.0, audio, 8);

        const auto whole = readFile (named (row, "whole"));
        EXPECT_EQ (contentOf (named (row, "whole")), contentOf (named (row, "blocks"))) << "the same audio and seed make the same bytes";
        // Checks both directions: another seed must change the samples of a dithered row and leave
        // those of an undithered row exactly as they were.
        EXPECT_EQ (largestDifference (whole, readFile (named (row, "reseeded"))) == 0.0f, ! row.dithered);
    }
}

TEST (ToolAudioFilesDither, AFloatingPointAiffFileKeepsThePeaksOfItsPeakChunk)
{
    // Only the chunk's time of writing is cleared: the peak of each channel, which a reader can
    // show without reading the audio, stays as libsndfile wrote it.
    const auto audio = noise (2, 20000);
    ScratchFolder folder;

    for (const auto format : { SampleFormat::float32, SampleFormat::float64 })
    {
        const Encoding encoding { Container::aiff, format };
        SCOPED_TRACE (levelling::describe (encoding));
        const auto file = folder / (levelling::describe (encoding).replace (" ", "-") + ".aiff");
        writeAudio (file, encoding, 44100.0, audio, 7);

        // libsndfile wants the format to be zero when it opens a file for reading, hence the empty
        // braces.
        SF_INFO info {};
        auto* const sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (sndfile, nullptr) << sf_strerror (nullptr);
        // The command fills in one double per channel, so the size must match the two channels of
        // the noise.
        double peaks[2] {};
        EXPECT_EQ (sf_command (sndfile, SFC_GET_MAX_ALL_CHANNELS, peaks, sizeof (peaks)), SF_TRUE) << "a PEAK chunk";
        sf_close (sndfile);

        // Exact equality holds because floating-point samples are stored without dither, and the
        // noise stays within full scale.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ ((float) peaks[channel], audio.getMagnitude (channel, 0, audio.getNumSamples())) << "channel " << channel;
    }
}

TEST (ToolAudioFilesDither, TheSameAudioMakesTheSameLossyFileOnceDecoded)
{
    // An Ogg stream's serial number is drawn at random, so the decoded samples are compared. The
    // Vorbis encoding moves with the sizes of the writes, so both files are written alike, as two
    // renders of one file write them.
    const auto audio = noise (2, 48000);
    ScratchFolder folder;

    for (const auto& encoding : { vorbis, opus, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        const auto extension = levelling::extensionFor (encoding.container);
        // Both files are written in a single block, the default of writeAudio.
        writeAudio (folder / ("first" + extension), encoding, 48000.0, audio, 7);
        writeAudio (folder / ("second" + extension), encoding, 48000.0, audio, 7);
        EXPECT_EQ (largestDifference (readFile (folder / ("first" + extension)), readFile (folder / ("second" + extension))), 0.0f);
    }
}

//==============================================================================
TEST (ToolAudioFilesLevels, OnlySamplesBeyondFullScaleAreClippedAndCounted)
{
    // The smallest float above full scale: clipping has to begin here, while 1.0 itself is not
    // counted.
    const auto justOver = std::nextafter (1.0f, 2.0f);
    const auto infinity = std::numeric_limits<float>::infinity();
    // Four samples lie beyond full scale: justOver, -1.5, 3.0 and infinity. NaN is not counted. In
    // the floating-point rows none is clipped and the peak is 3.0, as infinity is stored as
    // silence.
    const std::vector<float> samples { 0.5f, -1.0f, 1.0f, justOver, -1.5f, 3.0f, infinity, std::nanf (""), 0.25f };
    const auto audio = testing_support::makeSignal (1, (int) samples.size(), [&] (int, int i)
                                                    { return samples[(size_t) i]; });

    const struct
    {
        Encoding encoding;
        juce::int64 clipped;
        float peak;
    } rows[] = {
        { { Container::wav, SampleFormat::int8 }, 4, 1.0f },
        { wav16, 4, 1.0f },
        { { Container::aiff, SampleFormat::int24 }, 4, 1.0f },
        { { Container::wav, SampleFormat::int32 }, 4, 1.0f },
        { flac16, 4, 1.0f },
        { vorbis, 4, 1.0f },
        { wavFloat, 0, 3.0f },
        { { Container::wav, SampleFormat::float64 }, 0, 3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding));
        // A new folder for each row, since rows with the same extension use the same file name.
        ScratchFolder folder;
        const auto file = folder / ("levels" + levelling::extensionFor (row.encoding.container));
        const auto levels = writeAudio (file, row.encoding, 48000.0, audio);
        EXPECT_EQ (levels.clipped, row.clipped);
        EXPECT_EQ (levels.peak, row.peak);

        const auto read = readFile (file);
        const auto bits = bitsOf (row.encoding.sampleFormat);

        // For Vorbis neither branch applies: lossy samples do not come back exactly, so only the
        // count and the peak are checked.
        if (bits > 0)
        {
            // Clipped to the largest steps either way; NaN written as silence, give or take dither.
            const auto largest = 1.0f - std::ldexp (1.0f, 1 - bits);
            // Whole-number samples reach -1.0 but stop one step short of 1.0: with 16 bits the
            // largest is 32767/32768. With 32 bits the subtraction rounds to 1.0 in a float.
            EXPECT_EQ (read.getSample (0, 3), largest);
            EXPECT_EQ (read.getSample (0, 4), -1.0f);
            EXPECT_EQ (read.getSample (0, 5), largest);
            EXPECT_EQ (read.getSample (0, 6), largest);
            // Silence lies on a step, so dither can move it by one step at most.
            EXPECT_LE (std::abs (read.getSample (0, 7)), std::ldexp (1.0f, 1 - bits));
        }
        else if (row.encoding.sampleFormat != SampleFormat::lossy)
        {
            // Floating point keeps what is beyond full scale; what is not finite becomes silence.
            const std::vector<float> expected { 0.5f, -1.0f, 1.0f, justOver, -1.5f, 3.0f, 0.0f, 0.0f, 0.25f };

            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ (read.getSample (0, (int) i), expected[i]) << "sample " << i;
        }
    }
}

TEST (ToolAudioFilesLevels, PeakIsTheLargestStoredMagnitude)
{
    const struct
    {
        Encoding encoding;
        float sample;
        float peak;
    } rows[] = {
        { wav16, 0.5f, 0.5f },
        { wav16, -0.9999f, 0.9999f },
        { wav24, -0.25f, 0.25f },
        { wavFloat, -0.123f, 0.123f },
        { vorbis, 0.75f, 0.75f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding) + " at " + juce::String (row.sample));
        ScratchFolder folder;
        // A single sample that is not zero, away from both ends, so the peak can come only from
        // it.
        const auto audio = testing_support::makeSignal (1, 64, [&row] (int, int i)
                                                        { return i == 40 ? row.sample : 0.0f; });
        const auto levels = writeAudio (folder / ("peak" + levelling::extensionFor (row.encoding.container)), row.encoding, 48000.0, audio);

        // Dither moves whole-number samples by up to a step and a half.
        const auto bits = bitsOf (row.encoding.sampleFormat);
        // With 16 bits the tolerance is 1.5/32768, about 0.00005. It is zero for floating point
        // and for Vorbis, whose peak is thus that of the samples before encoding.
        EXPECT_NEAR (levels.peak, row.peak, bits > 0 ? 1.5f * std::ldexp (1.0f, 1 - bits) : 0.0f);
        // Even -0.9999 is not clipped: it is 32764.7 steps, and a step and a half more is still
        // below 32768.
        EXPECT_EQ (levels.clipped, 0);
    }
}
} // namespace
