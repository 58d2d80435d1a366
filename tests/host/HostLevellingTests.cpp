// volmira-host levels takes of speech: loudness targets, input staging, the true-peak ceiling,
// and output files in the format, sample format and bit depth they came in or were asked for.

#include "GuiTestHelpers.h"
#include "TestSupport.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

using namespace testing_support;
using namespace tool_testing;

namespace
{
// Renders generated speech takes with the tool and checks the JSON it prints against the files it
// writes. The takes are made once for the suite and used as inputs; each test writes to a
// temporary folder of its own. A typical test builds an argument list, renders through
// renderToJson, then measures the written file again with analyse, so that a wrong summary cannot
// vouch for itself. The interview test also cuts recordings apart by a list of turns, to measure
// each speaker and the pauses separately.
const juce::String bundle (VOLMIRA_VST3_BUNDLE);

/** Speech with a room-noise floor, made once for the whole suite by the project's script. */
class HostLevelling : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the script runs, since its path is the script's argument
        // and take() looks the results up in it.
        takes = std::make_unique<guitest::TempFolder>();
        const auto run = runCommand ({ "bash", VOLMIRA_SPEECH_TAKES_SCRIPT, takes->folder.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    // Lets go of the shared folder when the suite ends rather than at static destruction; take()
    // must not be called after this.
    static void TearDownTestSuite() { takes.reset(); }

    static juce::File take (const char* name) { return takes->folder.getChildFile (name); }

    // Takes just the files and options. The subcommand, the plug-in and --json are added here, and
    // an exit status other than 0 fails the test, so a render expected to end with another status
    // has to call the tool directly.
    static juce::var renderToJson (const juce::StringArray& args)
    {
        auto command = args;
        // The two inserts depend on their order: "render" goes to the front, then the bundle to
        // index 1, ahead of the caller's arguments.
        command.insert (0, "render");
        command.insert (1, bundle);
        command.add ("--json");
        return parseJson (runToolForOutput (command));
    }

    // The tool answers with an array of readings; one file is asked for, so its reading is element
    // 0.
    static juce::var analyse (const juce::File& file)
    {
        return parseJson (runToolForOutput ({ "analyse", file.getFullPathName(), "--json" }))[0];
    }

    static juce::var parseJson (const ToolRun& run)
    {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can be used only in
        // functions returning void. A failure is recorded with the tool's output and the caller
        // carries on.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto parsed = juce::JSON::parse (run.output);
        EXPECT_TRUE (parsed.isObject() || parsed.isArray()) << run.output;
        return parsed;
    }

    // GoogleTest builds a new fixture for each test, so files of the same name in two tests do not
    // meet. It is declared before outputs, whose initialiser reads it.
    const guitest::TempFolder temp;
    const juce::File outputs = temp.folder.getChildFile ("levelled");

    // Static because SetUpTestSuite runs before there is any fixture object; it holds a folder
    // from there until TearDownTestSuite.
    static inline std::unique_ptr<guitest::TempFolder> takes;
};

// One stretch of speech by one speaker, with its start and end in seconds from the beginning of
// the recording.
struct Turn
{
    double start, end;
    juce::String speaker;
};

// Reads one turn per line as start, end and speaker, separated by tabs. Lines without exactly
// three cells, such as an empty last line, are passed over. A file that cannot be read gives no
// turns, so callers check the count.
std::vector<Turn> readTurns (const juce::File& file)
{
    std::vector<Turn> turns;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");

        if (cells.size() == 3)
            turns.push_back ({ cells[0].getDoubleValue(), cells[1].getDoubleValue(), cells[2].trim() });
    }

    return turns;
}

/** One speaker's turns cut out of a recording and joined, as a file of their own. */
juce::File speakerAlone (const juce::File& recording, const std::vector<Turn>& turns, const juce::String& speaker, const juce::File& folder)
{
    const auto audio = readAudio (recording);
    // Starts with no samples and grows by one turn at a time, keeping the recording's channel
    // count.
    juce::AudioBuffer<float> joined (audio->samples.getNumChannels(), 0);

    for (const auto& turn : turns)
    {
        if (turn.speaker != speaker)
            continue;

        // Seconds become sample positions, rounded down. At 48000 Hz a turn from 1.5 to 4.0 runs
        // from sample 72000 up to, but not including, 192000, which is 120000 samples.
        const auto start = (int) (turn.start * audio->sampleRate), end = (int) (turn.end * audio->sampleRate);
        const auto offset = joined.getNumSamples();
        // The last argument keeps what is already in the buffer; without it the turns joined so
        // far would be lost. The offset is taken before the resize, as it is the old length.
        joined.setSize (joined.getNumChannels(), offset + end - start, true);

        for (int channel = 0; channel < joined.getNumChannels(); ++channel)
            joined.copyFrom (channel, offset, audio->samples, channel, start, end - start);
    }

    // The recording's name is part of the new one, so the same speaker cut from the input and from
    // a levelled file gives two files, such as interview-A.wav and ridden-A.wav.
    const auto file = folder.getChildFile (recording.getFileNameWithoutExtension() + "-" + speaker + ".wav");
    writeAudio (file, joined, audio->sampleRate, 32);
    return file;
}

/** The RMS level in dBFS of the pauses between the turns, each less a tenth of a second at
    either end: the room a listener hears between the speakers. */
double roomLevelDb (const juce::File& recording, const std::vector<Turn>& turns)
{
    const auto audio = readAudio (recording);
    double sum = 0.0, count = 0.0;

    // Written as t + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list. The last turn has no pause after it.
    for (size_t t = 0; t + 1 < turns.size(); ++t)
    {
        // A turn ending at 5.0 s followed by one starting at 5.75 s is measured from 5.1 to 5.65
        // s, which keeps the edges of the speech out of the room's level.
        const auto start = (int) ((turns[t].end + 0.1) * audio->sampleRate), end = (int) ((turns[t + 1].start - 0.1) * audio->sampleRate);

        for (int channel = 0; channel < audio->samples.getNumChannels(); ++channel)
            for (int i = start; i < end; ++i)
                sum += juce::square ((double) audio->samples.getSample (channel, i));

        // Counts samples over all channels, matching the sum, so the result is one mean over the
        // pauses in which longer pauses weigh more.
        count += (double) audio->samples.getNumChannels() * (end - start);
    }

    // The sum holds squares, so 10 times the logarithm of their mean equals 20 times that of the
    // RMS: a mean square of 0.000001 is -60 dBFS.
    return 10.0 * std::log10 (sum / count);
}

// Works on a reading from analyse and on the "before" and "after" objects of a render summary, as
// they carry the loudness under the same key.
double loudness (const juce::var& reading)
{
    return (double) reading["integratedLufs"];
}
} // namespace

TEST_F (HostLevelling, TakesSpanning20LuEndAtTheTargetOrTheCeiling)
{
    // Mixes loud and quiet, mono and stereo, two sample rates and three file formats in a single
    // render.
    const char* names[] = { "take-loud-stereo-48k.wav", "take-mid-stereo-44k.flac", "take-quiet-mono-48k.aiff", "take-quiet-mono-44k.wav" };
    juce::StringArray args;

    for (const auto* name : names)
        args.add (take (name).getFullPathName());

    args.addArray ({ "--out-dir", outputs.getFullPathName(), "--target-lufs", "-16" });
    const auto summary = renderToJson (args);
    ASSERT_EQ ((int) summary["rendered"], 4) << juce::JSON::toString (summary);
    ASSERT_TRUE (summary["files"].isArray());

    // Starting values outside the expected readings, so that the first take replaces both:
    // anything from -100 to 0 LUFS will do.
    auto quietest = 0.0, loudest = -100.0;

    for (const auto& file : *summary["files"].getArray())
    {
        SCOPED_TRACE (file["input"].toString());
        const auto before = loudness (file["before"]);
        quietest = std::min (quietest, before);
        loudest = std::max (loudest, before);

        // Measured afresh from the file written, not taken from the summary.
        const auto written = analyse (juce::File (file["output"].toString()));
        const auto truePeak = (double) written["truePeakDbtp"];
        EXPECT_NEAR (loudness (written), loudness (file["after"]), 0.05);
        EXPECT_LE (truePeak, -1.0 + 0.05);

        // The summary leaves this key out for a take that reached the target; otherwise it holds
        // how far the take fell short.
        if (file["belowTargetLu"].isVoid())
        {
            EXPECT_NEAR (loudness (written), -16.0, 0.5);
        }
        else
        {
            // Falling short is accepted only when the true peak is what stopped it. With
            // belowTargetLu at 2.5, the file must measure about -18.5 LUFS and peak within 0.1 dB
            // of -1 dBTP.
            EXPECT_NEAR (truePeak, -1.0, 0.1) << "stopped below the target, but not at the ceiling";
            EXPECT_NEAR (loudness (written), -16.0 - (double) file["belowTargetLu"], 0.1);
        }

        // The format, the sample format and the bit depth it came in.
        EXPECT_EQ (file["format"].toString(), analyse (take (juce::File (file["input"].toString()).getFileName().toRawUTF8()))["format"].toString());
    }

    // Checks the material rather than the tool: with takes of similar loudness, the test above
    // would prove little.
    EXPECT_GT (loudest - quietest, 18.0) << "the takes do not span the range they should";
}

TEST_F (HostLevelling, AnInterviewsSpeakersMeetWhileTheRoomBetweenThemStaysDown)
{
    const auto turns = readTurns (take ("interview-turns.txt"));
    ASSERT_GE (turns.size(), 4u);
    // Cuts one speaker out of a recording into the test's folder and measures that file, so the
    // other voice and the pauses do not affect the reading.
    const auto speakerLoudness = [&] (const juce::File& recording, const char* speaker)
    { return loudness (analyse (speakerAlone (recording, turns, speaker, temp.folder))); };

    const auto input = take ("interview.wav");
    // The gap is A's loudness less B's, so it is positive while A is the louder; gapBefore relies
    // on loudBefore being initialised first.
    const auto loudBefore = speakerLoudness (input, "A"), gapBefore = loudBefore - speakerLoudness (input, "B");
    const auto roomBefore = roomLevelDb (input, turns);
    // The shares below are only telling if the speakers start far apart, so the test stops here if
    // they do not.
    ASSERT_GT (gapBefore, 15.0);

    struct Case
    {
        const char* what;
        juce::StringArray options;
        // The largest part of the original gap that may remain: with 20 LU before, 0.25 allows 5
        // LU after and 0.9 allows 18 LU.
        double gapShareAtMost;
        bool ridden;
    };

    const Case cases[] = {
        { "the speech rider, by default", {}, 0.25, true },
        { "--no-rider: the compressor alone", { "--no-rider" }, 0.9, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto levelled = temp.folder.getChildFile (juce::String (c.ridden ? "ridden" : "plain") + ".wav");
        auto args = juce::StringArray { input.getFullPathName(), levelled.getFullPathName(), "--target-lufs", "-16" };
        args.addArray (c.options);
        const auto summary = renderToJson (args);
        const auto& file = summary["files"][0];
        const auto written = analyse (levelled);

        const auto loudAfter = speakerLoudness (levelled, "A");
        // How far the louder speaker came up is the yardstick for the room: levelling raises both,
        // and what counts is whether the pauses rose further than the speech.
        const auto loudRaised = loudAfter - loudBefore;
        const auto gapAfter = loudAfter - speakerLoudness (levelled, "B");
        const auto roomRaised = roomLevelDb (levelled, turns) - roomBefore;
        EXPECT_LE (gapAfter, c.gapShareAtMost * gapBefore) << "before " << gapBefore << " LU, after " << gapAfter << " LU";
        EXPECT_NEAR (loudness (written), -16.0, 0.5);
        EXPECT_LE ((double) written["truePeakDbtp"], -1.0 + 0.05);
        // The recording must have been turned up ahead of the plug-in, in both cases.
        EXPECT_GT ((double) file["stagingGainDb"], 0.0) << juce::JSON::toString (summary);

        if (c.ridden)
        {
            // The room between the turns raised no more than the louder speaker is, give or take
            // what a listener would not notice between two pauses.
            EXPECT_LE (roomRaised - loudRaised, 3.0) << "room raised " << roomRaised << " dB, A " << loudRaised << " dB";

            const auto& rider = file["rider"];
            ASSERT_TRUE (rider.isObject()) << juce::JSON::toString (summary);
            // To close a gap of more than 15 LU the rider's gain has to move over a similar range
            // between the two speakers.
            EXPECT_GT ((double) rider["highestGainDb"] - (double) rider["lowestGainDb"], 15.0);
            // The time from first to last turn, less 0.75 s for each pause. Five turns from 0.5 to
            // 40.5 s have four pauses, so 37 s of speech are expected, give or take 2 s.
            EXPECT_NEAR ((double) rider["speechSeconds"], turns.back().end - turns.front().start - 0.75 * (double) (turns.size() - 1), 2.0);
            // Below zero means the rider did hold the room down somewhere.
            EXPECT_LT ((double) rider["deepestRoomHoldDb"], 0.0);
        }
        else
        {
            EXPECT_TRUE (file["rider"].isVoid()) << juce::JSON::toString (summary);
        }
    }
}

// Music has no syllables: the rider finds no speech in a chord that swells and falls, says so,
// and the take renders to the very bytes it renders to without the rider.
TEST_F (HostLevelling, ATakeWithoutSpeechRendersAsWithoutTheRider)
{
    const auto chord = temp.folder.getChildFile ("chord.wav");
    // A different sine in each of the two channels, with a tremolo of 0.4 Hz and 95 % depth: the
    // level swells and falls every 2.5 s, so it is the lack of speech, not a steady level, that
    // the rider must recognise.
    const auto made = runCommand ({ "sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", chord.getFullPathName(), "synth", "12", "sine", "220", "sine", "331", "tremolo", "0.4", "95", "gain", "-20" });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto ridden = temp.folder.getChildFile ("ridden.wav"), plain = temp.folder.getChildFile ("plain.wav");
    const auto summary = renderToJson ({ chord.getFullPathName(), ridden.getFullPathName(), "--target-lufs", "-16" });
    renderToJson ({ chord.getFullPathName(), plain.getFullPathName(), "--target-lufs", "-16", "--no-rider" });

    const auto& rider = summary["files"][0]["rider"];
    // A rider that ran and found nothing still reports an object, unlike one switched off, which
    // leaves the key out.
    ASSERT_TRUE (rider.isObject()) << juce::JSON::toString (summary);
    EXPECT_EQ ((double) rider["speechSeconds"], 0.0);
    EXPECT_EQ ((double) rider["highestGainDb"], 0.0);

    // The summary a user reads says so.
    const auto table = runToolForOutput ({ "render", bundle, chord.getFullPathName(), temp.folder.getChildFile ("table.wav").getFullPathName(), "--target-lufs", "-16" });
    EXPECT_TRUE (table.output.contains ("not ridden: no speech found")) << table.output;

    juce::MemoryBlock riddenBytes, plainBytes;
    ASSERT_TRUE (ridden.loadFileAsData (riddenBytes));
    ASSERT_TRUE (plain.loadFileAsData (plainBytes));
    // Byte equality covers the header as well as the samples, so a gain change too small to hear
    // would fail too.
    EXPECT_TRUE (riddenBytes == plainBytes);
}

TEST_F (HostLevelling, InputStagingBringsEveryTakeToOneLoudnessBeforeThePlugIn)
{
    const auto summary = renderToJson ({ take ("take-loud-stereo-48k.wav").getFullPathName(), take ("take-quiet-mono-48k.aiff").getFullPathName(), "--out-dir", outputs.getFullPathName(), "--input-lufs", "-30" });
    ASSERT_TRUE (summary["files"].isArray()) << juce::JSON::toString (summary);

    for (const auto& file : *summary["files"].getArray())
    {
        SCOPED_TRACE (file["input"].toString());
        // The staging gain is the wanted input loudness less the measured one: a take at -42 LUFS
        // needs +12 dB to reach -30.
        EXPECT_NEAR ((double) file["stagingGainDb"], -30.0 - loudness (file["before"]), 1.0e-6);
        // No --target-lufs was given, so nothing may be added after the plug-in.
        EXPECT_EQ ((double) file["finalGainDb"], 0.0);
    }
}

TEST_F (HostLevelling, OutputsKeepOrChangeTheirEncodingAsAsked)
{
    struct Case
    {
        const char* what;
        juce::StringArray options;
        const char* input;
        const char* output;
        const char* format;
    };

    // An option changes just what it names: --format flac alone turns a 16-bit WAV into a 16-bit
    // FLAC. The output keeps the input's name, with the extension of the new format.
    const Case cases[] = {
        { "16-bit WAV kept", {}, "take-mid-stereo-48k.wav", "take-mid-stereo-48k.wav", "WAV 16-bit" },
        { "24-bit FLAC kept", {}, "take-mid-stereo-44k.flac", "take-mid-stereo-44k.flac", "FLAC 24-bit" },
        { "16-bit AIFF kept", {}, "take-mid-mono-48k.aiff", "take-mid-mono-48k.aiff", "AIFF 16-bit" },
        { "--bits 24", { "--bits", "24" }, "take-mid-stereo-48k.wav", "take-mid-stereo-48k.wav", "WAV 24-bit" },
        { "--bits 32f", { "--bits", "32f" }, "take-mid-stereo-48k.wav", "take-mid-stereo-48k.wav", "WAV 32-bit float" },
        { "--format flac", { "--format", "flac" }, "take-mid-stereo-48k.wav", "take-mid-stereo-48k.flac", "FLAC 16-bit" },
        { "--format aiff --bits 24", { "--format", "aiff", "--bits", "24" }, "take-mid-stereo-44k.flac", "take-mid-stereo-44k.aiff", "AIFF 24-bit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs its own folder because three of them write take-mid-stereo-48k.wav.
        // Spaces and hyphens become underscores, so "--bits 24" goes to "__bits_24".
        const auto folder = outputs.getChildFile (juce::String (c.what).replaceCharacters (" -", "__"));
        auto args = juce::StringArray { take (c.input).getFullPathName(), "--out-dir", folder.getFullPathName() };
        args.addArray (c.options);
        const auto summary = renderToJson (args);

        const auto output = folder.getChildFile (c.output);
        ASSERT_TRUE (output.existsAsFile()) << juce::JSON::toString (summary);
        // The format is checked twice, as read from the written file and as the summary states it.
        EXPECT_EQ (analyse (output)["format"].toString(), c.format);
        EXPECT_EQ (summary["files"][0]["format"].toString(), c.format);
    }
}

// Two renders of one take give the same file, the second in a later second: nothing in it
// depends on when it was written. An Ogg stream's serial number is drawn at random, so the Ogg
// files are compared as decoded.
TEST_F (HostLevelling, OneTakeRendersToTheSameFileAtAnyTime)
{
    // Both renders share a folder without overwriting each other, since their extensions differ.
    const auto renderInto = [&] (const char* name)
    {
        const auto folder = outputs.getChildFile (name);
        const auto input = take ("take-mid-stereo-48k.wav").getFullPathName();
        renderToJson ({ input, "--out-dir", folder.getFullPathName(), "--bits", "32f", "--target-lufs", "-16" });
        renderToJson ({ input, "--out-dir", folder.getFullPathName(), "--format", "ogg", "--target-lufs", "-16" });
        return folder;
    };

    const auto first = renderInto ("first");

    // Waits for the clock to reach the next whole second, at most about one second. Without it
    // both renders could fall within the same second, and a time stamp in the file would go
    // unnoticed.
    for (const auto started = std::time (nullptr); std::time (nullptr) == started;)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    const auto second = renderInto ("second");
    juce::MemoryBlock firstBytes, secondBytes;
    ASSERT_TRUE (first.getChildFile ("take-mid-stereo-48k.wav").loadFileAsData (firstBytes));
    ASSERT_TRUE (second.getChildFile ("take-mid-stereo-48k.wav").loadFileAsData (secondBytes));
    EXPECT_TRUE (firstBytes == secondBytes) << "a 32-bit float WAV";

    // Decoded by SoX, which the takes are made with.
    const auto decoded = [] (const juce::File& folder)
    {
        // Raw 32-bit floats have no header, so comparing these files compares the samples alone.
        const auto raw = folder.getChildFile ("decoded.f32");
        const auto run = runCommand ({ "sox", folder.getChildFile ("take-mid-stereo-48k.ogg").getFullPathName(), "-t", "f32", raw.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock samples;
        raw.loadFileAsData (samples);
        return samples;
    };

    const auto firstOgg = decoded (first);
    // Two empty results would also be equal, so the first must hold something for the comparison
    // to mean anything.
    EXPECT_GT (firstOgg.getSize(), 0u);
    EXPECT_TRUE (firstOgg == decoded (second)) << "Ogg Vorbis, decoded";
}

// Raised 12 dB, a loud take goes beyond full scale: a whole-number file clips and says how
// often, with the peak it wrote; a floating-point one keeps it all.
TEST_F (HostLevelling, ClippingIsCountedAndThePeakWrittenReported)
{
    const auto loud = take ("take-loud-stereo-48k.wav").getFullPathName();
    const auto clipped = renderToJson ({ loud, temp.folder.getChildFile ("clipped.wav").getFullPathName(), "--param", "outputVolume=12" });
    const auto floating = renderToJson ({ loud, temp.folder.getChildFile ("float.wav").getFullPathName(), "--param", "outputVolume=12", "--bits", "32f" });

    const auto& whole = clipped["files"][0];
    EXPECT_GT ((juce::int64) whole["clippedSamples"], 0);
    // The tolerance leaves room for 16-bit's highest positive value, 32767/32768, which is about
    // 0.0003 dB below full scale.
    EXPECT_NEAR ((double) whole["peakWrittenDbfs"], 0.0, 0.001);
    EXPECT_NEAR ((double) analyse (temp.folder.getChildFile ("clipped.wav"))["samplePeakDbfs"], (double) whole["peakWrittenDbfs"], 0.001);

    const auto& unclipped = floating["files"][0];
    EXPECT_EQ ((juce::int64) unclipped["clippedSamples"], 0);
    // A peak clearly above 0 dBFS shows that the floating-point file kept what the 16-bit one had
    // to cut off.
    EXPECT_GT ((double) unclipped["peakWrittenDbfs"], 0.5);

    const auto table = runTool ({ "render", bundle, loud, temp.folder.getChildFile ("table.wav").getFullPathName(), "--param", "outputVolume=12" });
    EXPECT_TRUE (table.output.contains ("were clipped in the WAV 16-bit file")) << table.output;
}

// A clip shorter than one 400 ms gating block is levelled by its loudness over the whole clip;
// silence cannot be levelled, and the table, the JSON and the exit status say so.
TEST_F (HostLevelling, ShortClipsAreLevelledAndSilenceIsNeverSkippedSilently)
{
    const auto speech = readAudio (take ("take-mid-stereo-48k.wav"));
    ASSERT_TRUE (speech.has_value());
    const auto clipOf = [&] (double startSeconds, double seconds, const char* name)
    {
        // The length and start are worked out at 48000 Hz, the rate of the take: 0.3 s is 14400
        // samples, fewer than the 19200 of a 400 ms block.
        juce::AudioBuffer<float> clip (2, (int) (seconds * 48000.0));

        for (int channel = 0; channel < 2; ++channel)
            clip.copyFrom (channel, 0, speech->samples, channel, (int) (startSeconds * 48000.0), clip.getNumSamples());

        const auto file = temp.folder.getChildFile (name);
        writeAudio (file, clip, 48000.0, 24);
        return file;
    };

    const auto word = clipOf (3.0, 0.3, "word.wav");
    const auto silence = temp.folder.getChildFile ("silence.wav");
    juce::AudioBuffer<float> nothing (2, 48000);
    // A new AudioBuffer's samples are not initialised, so silence has to be written explicitly.
    nothing.clear();
    writeAudio (silence, nothing, 48000.0, 24);

    // Called directly rather than through renderToJson, which would fail on the exit status of 3
    // expected here. Both clips go into one run to show that a silent file does not keep the other
    // from being levelled.
    const auto run = runToolForOutput ({ "render", bundle, word.getFullPathName(), silence.getFullPathName(), "--out-dir", outputs.getFullPathName(), "--target-lufs", "-16", "--json" });
    EXPECT_EQ (run.exitCode, 3) << run.output;
    const auto summary = juce::JSON::parse (run.output);
    // The results are read in the order the inputs were given: the word first, then the silence.
    const auto& levelled = summary["files"][0];
    const auto& silent = summary["files"][1];
    EXPECT_EQ ((int) summary["notOnTarget"], 1);

    EXPECT_EQ (levelled["before"]["measure"].toString(), "whole clip");
    EXPECT_TRUE ((bool) levelled["reachedTarget"]);
    const auto written = analyse (outputs.getChildFile ("word.wav"));
    EXPECT_EQ (written["measure"].toString(), "whole clip");
    EXPECT_NEAR (loudness (written), -16.0, 0.5);

    EXPECT_FALSE ((bool) silent["reachedTarget"]);
    EXPECT_TRUE (silent["notLevelled"].toString().startsWith ("not levelled")) << juce::JSON::toString (silent);

    // The same silence without --json, to check that the readable table gives the reason and the
    // count, and that the exit status is the same.
    const auto table = runTool ({ "render", bundle, silence.getFullPathName(), temp.folder.getChildFile ("table.wav").getFullPathName(), "--target-lufs", "-16" });
    EXPECT_EQ (table.exitCode, 3) << table.output;
    EXPECT_TRUE (table.output.contains ("not levelled: nothing in it is louder than -70 LUFS")) << table.output;
    EXPECT_TRUE (table.output.contains ("1 not on target")) << table.output;
}
