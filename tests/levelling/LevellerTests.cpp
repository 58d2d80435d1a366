// The levelling library's renders through a stand-in for the plug-in: the gains, the limiter,
// the second pass and what a render leaves on the disk.

#include "Leveller.h"
#include "Loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace levelling;

namespace
{
/** A processor that only delays its audio, as the plug-in's look-ahead does. */
class DelaySlot final : public ProcessorSlot
{
public:
    explicit DelaySlot (int latencySamples)
        : latency (latencySamples) {}

    // Builds one line per channel, filled with silence, so a second prepare starts with nothing
    // left over from an earlier run. The returned latency is the exact number of samples by which
    // process() delays the audio.
    int prepare (double, int channels, int) override
    {
        // One element more than the latency, so that the element after the one just written is the
        // oldest: with a latency of 100, a line of 101 elements hands back the sample written 100
        // frames earlier.
        lines.assign ((size_t) channels, std::vector<float> ((size_t) latency + 1, 0.0f));
        position = 0;
        ++runs;
        return latency;
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        const auto size = latency + 1;

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
            {
                auto& line = lines[(size_t) channel];
                line[(size_t) position] = block.getSample (channel, i);
                // With a latency of 2 the line has 3 elements: frame 5 is written at index 2 and
                // index 0 is read, which frame 3 filled. With a latency of 0 both indices are 0
                // and the sample passes straight through.
                block.setSample (channel, i, line[(size_t) ((position + 1) % size)]);
            }

            // The position is shared by the channels, so it moves on once per frame, after the
            // last channel; moved inside the inner loop, the channels would drift apart. It
            // carries over from block to block.
            position = (position + 1) % size;
        }
    }

    void release() override {}

    int runs = 0;

private:
    const int latency;
    std::vector<std::vector<float>> lines;
    int position = 0;
};

constexpr double rate = 48000.0;

/** A quiet tone with short loud bursts: a take whose peaks stand far above its loudness. */
juce::AudioBuffer<float> peakyTake (double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // At 48 kHz this is a burst of 240 samples, 5 ms, at the start of each half second: loud
        // for one hundredth of the time.
        const auto inBurst = i % 24000 < 240;
        // The bursts peak near -6 dB and the tone between them near -34 dB, a ratio of 25 or about
        // 28 dB.
        const auto amplitude = inBurst ? 0.5 : 0.02;
        const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
        audio.setSample (0, i, value);
        audio.setSample (1, i, 0.8f * value);
    }

    return audio;
}

/** A folder of the test's own, made new: CTest runs tests in processes side by side, and a
    folder another process could pick at the same moment would be shared. */
juce::File newScratchFolder()
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (;;)
    {
        const auto folder = temporary.getChildFile ("levelling-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        std::error_code error;

        // Creating the folder is also the check that the name is free. A name already taken gives
        // false without an error, and the loop draws another.
        if (std::filesystem::create_directory (folder.getFullPathName().toStdString(), error))
            return folder;

        // A real failure, such as a temporary folder that can't be written to, would fail for the
        // next name too, so it ends the loop.
        if (error)
            throw std::runtime_error ("no scratch folder: " + error.message());
    }
}

struct Scratch
{
    // Runs also when an ASSERT leaves the test early or a render throws, so the folder goes
    // whatever the outcome.
    ~Scratch() { folder.deleteRecursively(); }

    juce::String listing() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Directory order is not defined, so the names are sorted to give one string that a test
        // can compare.
        names.sort (false);
        return names.joinIntoString (", ");
    }

    const juce::File folder = newScratchFolder();
};

struct Rendered
{
    LevellingReport report;
    juce::AudioBuffer<float> audio;
    // Measured from the finished file, apart from the report, so that the tests can hold one
    // against the other.
    LoudnessReading measured;
};

// Renders the take to the output, then opens the file and returns its samples and loudness beside
// the report. An exception from the render passes to the caller.
Rendered level (const juce::AudioBuffer<float>& take, Levelling levelling, Encoding encoding, const juce::File& output)
{
    // The delay is there to be noticed: if a render left it in, the output would sit 100 samples
    // late against the take.
    DelaySlot slot (100);
    Leveller leveller (slot, 512);
    BufferInput input (take, rate);
    std::atomic<float> progress { 0.0f };
    const std::atomic<bool> cancelled { false };

    LevellingJob job;
    // The job holds a plain pointer, so the input has to outlive the render.
    job.input = &input;
    job.inputName = "take";
    job.output = output;
    job.outputEncoding = encoding;
    job.outputName = output.getFileName();
    job.levelling = levelling;

    Rendered rendered { leveller.render (job, progress, cancelled), {}, {} };
    EXPECT_EQ (progress.load(), 1.0f);

    AudioFileReader reader (output, output.getFileName());
    rendered.audio.setSize (reader.getNumChannels(), (int) reader.getLength());
    reader.read (rendered.audio, rendered.audio.getNumSamples());
    rendered.measured = measureLoudness (reader);
    return rendered;
}

const Encoding floatWav { Container::wav, SampleFormat::float32 };
} // namespace

// Reaching -16 LUFS would put the bursts far over the ceiling: the limiter holds them, and the
// passes after the first make up the loudness the limiter took.
TEST (LevellingLeveller, APeakyTakeReachesItsTargetUnderTheCeiling)
{
    const Scratch scratch;
    const auto take = peakyTake (12.0);

    for (const auto ceiling : { -1.0, -1.5 })
    {
        SCOPED_TRACE (ceiling);
        Levelling levelling;
        levelling.targetLufs = -16.0;
        levelling.maxTruePeakDb = ceiling;
        const auto result = level (take, levelling, floatWav, scratch.folder.getChildFile ("levelled.wav"));

        EXPECT_NEAR (result.measured.integratedLufs, -16.0, 0.5);
        EXPECT_LE (result.measured.truePeakDb, ceiling);
        EXPECT_GE (result.report.corrections, 1);
        EXPECT_NEAR (result.report.after.integratedLufs, result.measured.integratedLufs, 1.0e-9) << "reports what was written";
        ASSERT_TRUE (result.report.limiterReductionDb.has_value());
        // The bursts start near -6 dB, so 10 dB of reduction at a ceiling of -1 means that the
        // gain before the limiter was about 15 dB.
        EXPECT_LT (*result.report.limiterReductionDb, -10.0);
        EXPECT_TRUE (result.report.reachedTarget());
        // Equal lengths mean that the processor's delay was cut from the start and its tail was
        // still fetched at the end.
        EXPECT_EQ (result.audio.getNumSamples(), take.getNumSamples());
        EXPECT_EQ (scratch.listing(), "levelled.wav");
        // Both ceilings write to the same name and level() does not set mayReplace, so the file is
        // removed before the next round.
        scratch.folder.getChildFile ("levelled.wav").deleteFile();
    }
}

TEST (LevellingLeveller, WithoutTheLimiterTheGainStopsAtTheCeilingAndSaysSo)
{
    const Scratch scratch;
    Levelling levelling;
    levelling.targetLufs = -16.0;
    levelling.limiter = false;
    const auto result = level (peakyTake (12.0), levelling, floatWav, scratch.folder.getChildFile ("out.wav"));

    // The ceiling is not set in this test: the -1 is the default of Levelling.
    EXPECT_NEAR (result.measured.truePeakDb, -1.0, 0.05);
    ASSERT_TRUE (result.report.belowTargetLu.has_value());
    // The shortfall is counted as a positive number: a file at -22 LUFS is 6 LU below a target of
    // -16.
    EXPECT_NEAR (*result.report.belowTargetLu, -16.0 - result.measured.integratedLufs, 1.0e-9);
    EXPECT_GT (*result.report.belowTargetLu, 5.0);
    EXPECT_FALSE (result.report.limiterReductionDb.has_value());
    EXPECT_FALSE (result.report.reachedTarget());
}

// Where the ceiling does not bind, no new stage acts: the file is the processor's output times
// the final gain, sample for sample, as a plain gain after the processor gives it.
TEST (LevellingLeveller, WhereTheCeilingDoesNotBindTheOutputIsThePlainGain)
{
    const Scratch scratch;
    auto take = peakyTake (6.0);
    // The bursts now peak at 0.1, or -20 dB, which leaves room for about 19 dB of gain under a
    // ceiling of -1.
    take.applyGain (0.2f);
    Levelling levelling;
    levelling.targetLufs = -30.0;
    const auto result = level (take, levelling, floatWav, scratch.folder.getChildFile ("out.wav"));

    EXPECT_FALSE (result.report.limiterReductionDb.has_value());
    EXPECT_EQ (result.report.corrections, 0);
    // Rounded to float before the multiplication, because the comparison below is exact and a
    // product taken in double could differ in the last bit.
    const auto gain = (float) std::pow (10.0, result.report.finalGainDb / 20.0);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < take.getNumSamples(); i += 7)
            ASSERT_EQ (result.audio.getSample (channel, i), take.getSample (channel, i) * gain) << i;

    EXPECT_NEAR (result.measured.integratedLufs, -30.0, 0.1);
}

// A lossy codec moves the peaks: the file is measured as decoded, and written again with the
// peaks held lower where the first one went over.
TEST (LevellingLeveller, ALossyOutputIsMeasuredAsDecodedAndKeptUnderTheCeiling)
{
    const Scratch scratch;
    Levelling levelling;
    levelling.targetLufs = -16.0;
    levelling.maxTruePeakDb = -1.0;

    for (const auto container : { Container::opus, Container::mp3, Container::ogg })
    {
        const Encoding lossy { container, SampleFormat::lossy };
        SCOPED_TRACE (describe (lossy));
        const auto output = scratch.folder.getChildFile ("out" + extensionFor (container));
        const auto result = level (peakyTake (8.0), levelling, lossy, output);

        EXPECT_LE (result.measured.truePeakDb, -1.0);
        EXPECT_NEAR (result.report.after.truePeakDb, result.measured.truePeakDb, 1.0e-9);
        EXPECT_NEAR (result.measured.integratedLufs, -16.0, 0.5);
    }
}

TEST (LevellingLeveller, ACancelledRenderLeavesNothingAndTheTargetAsItWas)
{
    const Scratch scratch;
    const auto output = scratch.folder.getChildFile ("out.wav");
    // The earlier file gives the test something to lose: a render that opened or cleared its
    // target before noticing the cancel would change this text.
    output.replaceWithText ("an earlier take");
    const auto take = peakyTake (4.0);

    // An empty target and a set one are both tried, so that cancelling is covered with and without
    // levelling to a loudness.
    for (const auto target : { std::optional<double>(), std::optional<double> (-16.0) })
    {
        SCOPED_TRACE (target.has_value() ? "to a target" : "as it comes");
        DelaySlot slot (10);
        Leveller leveller (slot, 64);
        BufferInput input (take, rate);
        std::atomic<float> progress { 0.0f };
        // Set before the render begins, so the outcome does not depend on timing.
        const std::atomic<bool> cancelled { true };
        LevellingJob job;
        job.input = &input;
        job.output = output;
        job.outputEncoding = floatWav;
        job.outputName = "out.wav";
        // Replacing is allowed here, so the earlier file's survival is down to the cancel and not
        // to a refusal to overwrite.
        job.mayReplace = true;
        job.levelling.targetLufs = target;

        EXPECT_THROW (leveller.render (job, progress, cancelled), Cancelled);
        EXPECT_EQ (scratch.listing(), "out.wav");
        EXPECT_EQ (output.loadFileAsString(), "an earlier take");
    }
}

TEST (LevellingLeveller, AudioTheMetersDoNotTakeIsAFileError)
{
    struct Unmeasurable
    {
        int channels;
        double rate;
    };

    // The cases lie just below 8000 Hz, well below it in mono, just above 768000 Hz, and at an
    // ordinary rate with 65 channels, so each has a single reason to be refused.
    for (const auto& audio : { Unmeasurable { 2, 7999.0 }, Unmeasurable { 1, 4000.0 }, Unmeasurable { 2, 768001.0 }, Unmeasurable { 65, 48000.0 } })
    {
        const juce::AudioBuffer<float> buffer (audio.channels, 4800);
        BufferInput input (buffer, audio.rate);
        EXPECT_THROW (measureLoudness (input), FileError) << audio.channels << " channels at " << audio.rate << " Hz";
    }
}
