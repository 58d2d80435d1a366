/*
 * Runs the command-line tool and judges it by its exit code, its printed text and the files it
 * leaves. Helpers build good and damaged inputs in temporary folders; runTool takes the arguments
 * and, where a write has to fail, a limit on file size. Results are held against a known signal, a
 * second run of the tool, the levels of the loudness standards or, for the curve, a
 * ReferenceEngine run in the test itself. Render refuses an existing output unless given --force,
 * so tests that render repeatedly use fresh names or that flag.
 */
#include "GuiTestHelpers.h"
#include "HostTestHelpers.h"
#include "ToolRunner.h"
#include "engine/ReferenceEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace testing_support;
using namespace tool_testing;

namespace
{
// Eighty bytes whose RF64 header declares 2^30 frames of 8192 channels of 32-bit float: more
// than any machine's memory, so that trusting the header fails on every machine.
void writeWavClaimingMoreThanItHolds (const juce::File& file)
{
    // A frame takes 8192 * 4 = 32,768 bytes, so 2^30 frames declare 2^45 bytes, or 32 TiB. The
    // frame count is 64 bits wide to keep that product from overflowing.
    constexpr int channels = 8192, bytesPerFrame = channels * 4;
    constexpr juce::int64 frames = 1 << 30;

    juce::MemoryOutputStream wav;
    wav.write ("RF64", 4);
    // All bits set in the 32-bit size field: in RF64 this sends the reader to the 64-bit sizes in
    // the ds64 chunk. The data chunk's size at the end does the same.
    wav.writeInt (-1);
    wav.write ("WAVEds64", 8);
    // The ds64 chunk holds three 64-bit numbers and one 32-bit number, 3 * 8 + 4 = 28 bytes: the
    // RIFF size, the data size, the frame count and an empty table's length. The RIFF size leaves
    // out the first 8 bytes of the file, hence 80 - 8 = 72.
    wav.writeInt (28);
    wav.writeInt64 (72);
    wav.writeInt64 (frames * bytesPerFrame);
    wav.writeInt64 (frames);
    wav.writeInt (0);
    wav.write ("fmt ", 4);
    wav.writeInt (16);
    // Format 3 is IEEE floating point, matching the 32 bits per sample written below.
    wav.writeShort (3);
    wav.writeShort ((short) channels);
    wav.writeInt (48000);
    wav.writeInt (48000 * bytesPerFrame);
    // 32,768 is one more than a signed short holds. The cast keeps the bit pattern 0x8000, which a
    // reader of the unsigned field takes as 32,768 again.
    wav.writeShort ((short) bytesPerFrame);
    wav.writeShort (32);
    wav.write ("data", 4);
    wav.writeInt (-1);

    // A fatal assertion ends only this helper, not the test that called it. The size check guards
    // the 72 above, which has to change if a field is added.
    ASSERT_EQ (wav.getDataSize(), 80u);
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));
}

// A path that exists but that this process cannot open, even as root: a device node with no
// device behind it, or where making one is not allowed, a file without any permissions.
void makeUnreadableFile (const juce::File& file)
{
    // The pointer refers to the text held by file itself, so it stays valid for the calls below.
    const auto* path = file.getFullPathName().toRawUTF8();

    if (::mknod (path, S_IFCHR | 0600, makedev (0, 0)) != 0)
    {
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
        ASSERT_EQ (::chmod (path, 0), 0);
    }

    // Checks whichever way was taken. Removing the permissions doesn't stop root, so without this
    // check the test could run with a file that opens after all.
    ASSERT_TRUE (juce::FileInputStream (file).failedToOpen());
}
} // namespace

TEST (HostTool, InfoShowsWhatAHostSees)
{
    const auto run = runTool ({ "info", VOLMIRA_VST3_BUNDLE });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Sensitivity runs from 1 to 10, so its default of 5 is (5 - 1) / 9 = 0.444444 as a normalised
    // value. The latencies are those of the default 10 ms look-ahead.
    for (const auto* expected : { "name: Volmira", "vendor: Quillory", "version: " VOLMIRA_VERSION, "category: Fx", "parameters: 5", "name=\"Sensitivity\" unit=\"\" default=0.444444 (\"5\")", "latency at 44100 Hz: 441 samples", "latency at 48000 Hz: 480 samples", "tail: 0 s" })
        EXPECT_TRUE (run.output.contains (expected)) << expected << "\n"
                                                     << run.output;
}

TEST (HostTool, RenderKeepsRateAndChannelsAndCompensatesLatency)
{
    juce::TemporaryFile input (".wav"), output (".wav");
    const auto audio = makeSignal (1, 4800, [] (int, int i)
                                   { return i == 100 ? 0.5f : 0.0f; });
    // Floating point, so that the output is too and holds the impulse without dither.
    writeAudio (input.getFile(), audio, 48000.0, 32);
    // Render refuses an output that exists, and no --force is given here.
    ASSERT_TRUE (output.getFile().deleteFile());

    // 5 ms at 48 kHz is 240 samples. With blocks of 100, the audio that remains after removing the
    // latency starts in the middle of the third block.
    const auto run = runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFile().getFullPathName(), output.getFile().getFullPathName(), "--param", "lookahead=5", "--block", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("latency: 240 samples")) << run.output;

    juce::WavAudioFormat wav;
    // The reader takes over the released stream; passing true has the stream deleted as well if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.getFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    ASSERT_EQ (reader->lengthInSamples, 4800);

    juce::AudioBuffer<float> rendered (1, 4800);
    reader->read (&rendered, 0, 4800, 0, true, false);

    // The impulse must be the only sample that isn't zero and still sit at 100. Uncompensated it
    // would come at 340, and compensation without feeding extra input would cut the end short,
    // which the length check above covers.
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i) != 0.0f, i == 100) << i;
}

// Feeds the tool one bad command line after another. Each must give a one-line error and leave the
// outputs folder empty, and a few are also checked for the wording of the message.
TEST (HostTool, BadInvocationsFailWithOneLineAndWriteNothing)
{
    const guitest::TempFolder temp;
    const auto& folder = temp.folder;
    // Outputs have a folder of their own, apart from the bad inputs, so that anything found in it
    // was written by the tool.
    const auto outputs = folder.getChildFile ("outputs");
    ASSERT_TRUE (outputs.createDirectory());
    const auto out = outputs.getChildFile ("out.wav").getFullPathName();
    const auto notWav = folder.getChildFile ("notes.wav");
    notWav.replaceWithText ("not audio");
    const auto unreadable = folder.getChildFile ("unreadable.wav");
    makeUnreadableFile (unreadable);
    const auto truncated = folder.getChildFile ("truncated.wav");
    writeWavClaimingMoreThanItHolds (truncated);
    const juce::String bundle (VOLMIRA_VST3_BUNDLE);

    // Some cases aim at one particular slip. The block size 4294967808 is 2^32 + 512 and would
    // pass as 512 if cut to 32 bits, while the one with twenty nines doesn't fit 64 bits either.
    // The .mp4 case has an unreadable input too, yet the message must be about the output's
    // extension.
    const juce::StringArray cases[] = {
        { "play", bundle },
        { "info" },
        { "info", folder.getChildFile ("missing.vst3").getFullPathName() },
        { "info", folder.getFullPathName() },
        { "render", bundle, folder.getChildFile ("missing.wav").getFullPathName(), out },
        { "render", bundle, notWav.getFullPathName(), out },
        { "render", bundle, unreadable.getFullPathName(), out },
        { "render", bundle, truncated.getFullPathName(), out },
        { "render", bundle, folder.getFullPathName(), out },
        { "render", bundle, notWav.getFullPathName(), outputs.getChildFile ("out.mp4").getFullPathName() },
        { "render", bundle, "--demo", out, "--param", "sensitivity=11" },
        { "render", bundle, "--demo", out, "--param", "sensitivity=2.5" },
        { "render", bundle, "--demo", out, "--param", "lookahead=5.2" },
        { "render", bundle, "--demo", out, "--param", "outputVolume=-24.05" },
        { "render", bundle, "--demo", out, "--block", "0" },
        { "render", bundle, "--demo", out, "--block", "4294967808" },
        { "render", bundle, "--demo", out, "--block", "99999999999999999999" },
        { "render", bundle, "--demo", out, "--block" },
        { "render", bundle, "--demo", out, "--param", "sensitivity" },
        { "render", bundle, "--demo", out, "--param", "sensitivity=nan" },
        { "render", bundle, "--demo", out, "--param", "sensitivity=1e999" },
        { "render", bundle, "--demo", out, "--param", "sensitivity=1-2" },
        { "render", bundle, "--demo", out, "--param", "nonsense=3" },
        { "render", bundle, "--demo", out, "--loud" },
        { "render", bundle, "--demo", outputs.getChildFile ("no/such/folder/out.wav").getFullPathName() },
        { "render", VOLMIRA_LV2_BUNDLE, "--demo", out },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (args);
        expectOneLineError (run);
        EXPECT_EQ (listFolder (outputs), juce::String());

        // Each says what is wrong with what it names.
        const auto& last = args[args.size() - 1];

        // Only the render case that has the folder as its input qualifies; info is given the same
        // folder but isn't held to this wording.
        if (args[0] == "render" && args.contains (folder.getFullPathName()))
        {
            EXPECT_TRUE (run.output.contains (folder.getFullPathName() + " is a folder")) << run.output;
        }
        else if (last.endsWith (".mp4"))
        {
            EXPECT_TRUE (run.output.contains ("cannot write " + last + ": its extension")) << run.output;
        }
        else if (last == "sensitivity=11" || last == "sensitivity=2.5")
        {
            EXPECT_TRUE (run.output.contains ("which takes 1 to 10")) << run.output;
        }

        // Clears what a failing case may have left, so that it doesn't make the cases after it
        // fail too.
        for (const auto& entry : juce::RangedDirectoryIterator (outputs, false, "*", juce::File::findFilesAndDirectories))
            entry.getFile().deleteRecursively();
    }
}

// The file-size limit stands in for a full disk: writes stop partway, as they would there.
TEST (HostTool, FailedWriteKeepsTheOldOutputAndLeavesNoTemporary)
{
    const guitest::ScopedTemporaryHome home;
    const guitest::TempFolder temp;
    const auto& folder = temp.folder;
    const juce::String bundle (VOLMIRA_VST3_BUNDLE);

    // So short that the whole output fits the stream's buffer and only reaches the disk when the
    // stream is closed.
    const auto input = folder.getChildFile ("in.wav");
    writeAudio (input, makeSignal (1, 1000, [] (int, int i)
                                   { return i == 100 ? 0.5f : 0.0f; }),
                48000.0);

    // One way of running out of room: the command, the file it writes, and a function that turns
    // the size of a good output into the file-size limit for the second run.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::File output;
        // Gets the size of the output from the unrestricted run. Because the limit follows from
        // that size, the cases needn't know how large a render or a picture turns out.
        rlim_t (*limit) (rlim_t oldSize);
    };

    // Levelled, a second of tone goes through a stream of floats twice the size of the output.
    const auto tone = folder.getChildFile ("tone.wav");
    writeAudio (tone, makeSignal (1, 48000, [] (int, int i)
                                  { return 0.1f * (float) std::sin (0.05 * i); }),
                48000.0);

    const auto wav = folder.getChildFile ("out.wav");
    const auto png = folder.getChildFile ("out.png");
    const juce::StringArray render { "render", bundle, input.getFullPathName(), wav.getFullPathName(), "--force" };
    // The limit for this case is the full size of the output, so the finished file itself would
    // fit. What exceeds it is the larger stream of floats that levelling writes on the way.
    const juce::StringArray levelled { "render", bundle, tone.getFullPathName(), wav.getFullPathName(), "--force", "--target-lufs", "-20" };
    const juce::StringArray screenshot { "screenshot", bundle, png.getFullPathName() };

    // The limits range from nothing to the whole output. One byte short of the full size is the
    // narrowest case, where everything but the end of the file can be written.
    const Case cases[] = {
        { "render, no room at all", render, wav, [] (rlim_t)
          { return rlim_t { 0 }; } },
        { "render, no room for the last byte", render, wav, [] (rlim_t size)
          { return size - 1; } },
        { "levelling, no room for the rendered stream", levelled, wav, [] (rlim_t size)
          { return size; } },
        { "screenshot, no room at all", screenshot, png, [] (rlim_t)
          { return rlim_t { 0 }; } },
        { "screenshot, room for half", screenshot, png, [] (rlim_t size)
          { return size / 2; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Runs without a limit first, to make the old output that must survive. The cases share
        // out.wav and out.png, so from the second use on this run replaces a file that is already
        // there.
        const auto first = runTool (c.args);
        ASSERT_EQ (first.exitCode, 0) << first.output;

        juce::MemoryBlock oldOutput;
        ASSERT_TRUE (c.output.loadFileAsData (oldOutput));
        // Listed after the good run, so the output counts as expected and only a leftover
        // temporary file makes a difference.
        const auto before = listFolder (folder);

        // The same command again, now limited. The old output must come through byte for byte,
        // which rules out writing straight into it.
        const auto run = runTool (c.args, c.limit ((rlim_t) oldOutput.getSize()));
        expectOneLineError (run);
        EXPECT_TRUE (run.output.contains ("cannot write")) << run.output;

        juce::MemoryBlock afterwards;
        EXPECT_TRUE (c.output.loadFileAsData (afterwards));
        EXPECT_TRUE (afterwards == oldOutput);
        EXPECT_EQ (listFolder (folder), before);
    }
}

TEST (HostTool, OutputThatCannotBeWrittenIsAnError)
{
    // The shell takes the second \"sh\" as its own name and passes the rest on as the command.
    // Only standard output goes to /dev/full, where each write fails as on a full disk, so the
    // error message can still be captured from standard error.
    const auto run = runCommand ({ "sh", "-c", "exec \"$@\" > /dev/full", "sh", VOLMIRA_HOST_TOOL, "info", VOLMIRA_VST3_BUNDLE });
    expectOneLineError (run);
    EXPECT_TRUE (run.output.contains ("standard output")) << run.output;
}

//==============================================================================
namespace
{
const juce::String bundlePath (VOLMIRA_VST3_BUNDLE);

/** A few seconds of a tone whose level moves, so that the compressor has work to do. */
juce::AudioBuffer<float> makeTake (int channels, double rate, float seconds)
{
    // The amplitude swings between 0.02 and 0.32, and each channel has its own pitch, 440 Hz for
    // the first and 550 Hz for the second, so the channels can be told apart.
    return makeSignal (channels, (int) (seconds * rate), [rate] (int channel, int i)
                       {
        const auto amplitude = 0.02f + 0.3f * (float) std::abs (std::sin (1.3 * i / rate));
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110.0 * channel) * i / rate); });
}

/** A folder with three takes in three formats, one of which is corrupt. */
struct Takes
{
    // Writes three readable files and then a fourth, broken.aiff, made from the finished
    // voice.aiff. That one therefore has a valid header that promises three times the bytes the
    // file has.
    Takes()
    {
        writeAudio (folder.getChildFile ("interview.wav"), makeTake (2, 48000.0, 3.0f), 48000.0);
        writeAudio (folder.getChildFile ("field.flac"), makeTake (1, 44100.0, 2.0f), 44100.0);
        writeAudio (folder.getChildFile ("voice.aiff"), makeTake (2, 44100.0, 2.0f), 44100.0);

        // A real AIFF header cut off a third of the way into its audio.
        juce::MemoryBlock bytes;
        folder.getChildFile ("voice.aiff").loadFileAsData (bytes);
        bytes.setSize (bytes.getSize() / 3);
        folder.getChildFile ("broken.aiff").replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // The order of these members matters: folder refers into temp, and outputs is built from
    // folder. The outputs folder is only named here, not created, so tests can check whether the
    // tool makes it.
    const guitest::TempFolder temp;
    const juce::File& folder = temp.folder;
    const juce::File outputs = folder.getChildFile ("levelled");
};
} // namespace

TEST (HostBatch, RendersEveryGoodFileInParallelAndReportsTheCorruptOne)
{
    const Takes takes;
    const auto run = runTool ({ "render", bundlePath, takes.path ("interview.wav"), takes.path ("broken.aiff"), takes.path ("field.flac"), "--out-dir", takes.outputs.getFullPathName(), "--jobs", "2" });

    // One unreadable file makes the whole run exit with 1, even though the other two are rendered.
    // The broken one stands in the middle of the list, so the run has to carry on past it.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("volmira-host: cannot read " + takes.path ("broken.aiff")
                                      + ": the file holds less audio than its header declares"))
        << run.output;
    EXPECT_TRUE (run.output.contains ("2 of 3 file(s) rendered, 1 failed")) << run.output;
    // Not a terminal: plain lines, no cursor movement.
    EXPECT_FALSE (run.output.contains ("\033")) << run.output;

    // Nothing for the corrupt file, and no temporary file left behind.
    EXPECT_EQ (listFolder (takes.outputs), "field.flac, interview.wav");

    // Each output is what rendering that file alone gives: the workers' instances do not share state.
    for (const auto* name : { "interview.wav", "field.flac" })
    {
        SCOPED_TRACE (name);
        const auto alone = takes.folder.getChildFile (juce::String ("alone-") + name);
        ASSERT_EQ (runTool ({ "render", bundlePath, takes.path (name), alone.getFullPathName() }).exitCode, 0);

        const auto input = readAudio (takes.folder.getChildFile (name));
        const auto batch = readAudio (takes.outputs.getChildFile (name));
        const auto single = readAudio (alone);
        // Fatal, because the checks below look inside all three results.
        ASSERT_TRUE (input.has_value() && batch.has_value() && single.has_value());
        EXPECT_EQ (batch->sampleRate, input->sampleRate);
        EXPECT_EQ (batch->samples.getNumChannels(), input->samples.getNumChannels());
        EXPECT_EQ (batch->samples.getNumSamples(), input->samples.getNumSamples());
        EXPECT_TRUE (sameSamples (batch->samples, single->samples));
        // Guards the comparison above: if neither run processed anything, batch and single would
        // also be equal.
        EXPECT_FALSE (sameSamples (batch->samples, input->samples));
    }
}

TEST (HostBatch, FoldersAreMadeOnlyForAFileAboutToBeWritten)
{
    const Takes takes;
    const auto chain = takes.folder.getChildFile ("new/chain/levelled");
    // With nothing but an unreadable input there is no file to write, so not even the first folder
    // of the chain may appear.
    const auto failing = runTool ({ "render", bundlePath, takes.path ("broken.aiff"), "--out-dir", chain.getFullPathName() });
    EXPECT_EQ (failing.exitCode, 1) << failing.output;
    EXPECT_FALSE (takes.folder.getChildFile ("new").exists());

    // The broken file comes first again, but now a good one follows it, and the three missing
    // folders are made for that one.
    const auto made = runTool ({ "render", bundlePath, takes.path ("broken.aiff"), takes.path ("voice.aiff"), "--out-dir", chain.getFullPathName() });
    EXPECT_EQ (made.exitCode, 1) << made.output;
    EXPECT_EQ (listFolder (chain), "voice.aiff");

    // A file where a folder of the chain should be: the system's reason is given.
    takes.folder.getChildFile ("blocked").replaceWithText ("a file");
    // The parent is an ordinary file, so the folder can't be created inside it.
    const auto blocked = takes.folder.getChildFile ("blocked/levelled");
    const auto refused = runTool ({ "render", bundlePath, takes.path ("voice.aiff"), "--out-dir", blocked.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (refused.output.contains ("cannot create the output folder " + blocked.getFullPathName() + ": File exists")) << refused.output;
}

TEST (HostBatch, SummaryShowsLevelsBeforeAndAfter)
{
    const Takes takes;
    const auto run = runTool ({ "render", bundlePath, takes.path ("voice.aiff"), "--out-dir", takes.outputs.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto before = runTool ({ "analyse", takes.path ("voice.aiff") });
    const auto after = runTool ({ "analyse", takes.outputs.getChildFile ("voice.aiff").getFullPathName() });
    const auto integrated = [] (const juce::String& text)
    {
        // Cuts out the number between the label and the next space, as text: \"integrated
        // loudness: -23.1 LUFS\" gives \"-23.1\". Comparing text holds the table to the same
        // rounding as analyse. If the label is missing the result is empty and matches no cell.
        return text.fromFirstOccurrenceOf ("integrated loudness: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    };

    // The row under the file's name holds the loudness that analyse finds in the input and the output.
    const auto lines = juce::StringArray::fromLines (run.output);
    const auto nameRow = lines.indexOf (takes.path ("voice.aiff"));
    ASSERT_GE (nameRow, 0) << run.output;
    // The columns are padded with runs of spaces, which leave empty tokens that must go before the
    // cells are counted. The first two cells are the loudness before and after.
    auto cells = juce::StringArray::fromTokens (lines[nameRow + 1], " ", "");
    cells.removeEmptyStrings();
    ASSERT_EQ (cells.size(), 9) << run.output;
    EXPECT_EQ (cells[0], integrated (before.output)) << run.output << before.output;
    EXPECT_EQ (cells[1], integrated (after.output)) << run.output << after.output;
    // The take's quieter moments are raised.
    EXPECT_GT (cells[1].getDoubleValue(), cells[0].getDoubleValue());

    // However long the names, the table fits 80 columns: each name has a row of its own.
    for (int i = lines.indexOf ("file"); i < lines.size(); ++i)
    {
        // Rows holding a path start with the temporary folder's name and may be any length; the
        // other rows from the heading on must fit.
        if (! lines[i].startsWith (takes.folder.getFullPathName()))
        {
            EXPECT_LE (lines[i].length(), 80) << lines[i];
        }
    }
}

// On a terminal the progress is one line redrawn in place: it must never wrap, or each redraw
// would leave a line behind. util-linux's script gives the tool a terminal 40 columns wide.
// A batch and a one-file render alike show their progress on one line.
TEST (HostBatch, ProgressOnATerminalIsCutToItsWidth)
{
    const Takes takes;
    const juce::String commands[] = {
        "stty cols 40; exec \"$0\" render \"$1\" \"$2\" \"$3\" --out-dir \"$4\" --jobs 2 --block 16",
        "stty cols 40; exec \"$0\" render \"$1\" \"$2\" \"$4-one.wav\" --block 16 --target-lufs -20",
    };

    // Each command sits in single quotes inside the one given to script, so it can use only double
    // quotes itself. The paths that follow become $0 to $4: the tool, the bundle, two takes and
    // the output folder. They aren't quoted, so they must not contain spaces.
    for (const auto& command : commands)
    {
        SCOPED_TRACE (command);
        const auto run = runCommand ({ "script", "-q", "-e", "-c", "sh -c '" + command + "' " + juce::StringArray { VOLMIRA_HOST_TOOL, bundlePath, takes.path ("interview.wav"), takes.path ("voice.aiff"), takes.outputs.getFullPathName() }.joinIntoString (" "), "/dev/null" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // Return to the first column, then the terminal's code for erasing to the end of the line.
        // Each redraw starts with this pair, which makes it the marker to search for.
        const juce::String redraw ("\r\033[K");
        auto lines = 0;

        for (auto start = run.output.indexOf (redraw); start >= 0; start = run.output.indexOf (start + 1, redraw))
        {
            // What follows the cleared line on the same line: the line drawn, or nothing.
            const auto text = run.output.substring (start + redraw.length()).upToFirstOccurrenceOf ("\r", false, false).upToFirstOccurrenceOf ("\n", false, false);

            // An empty text is a line cleared without a new one drawn. A text starting with
            // \"rendered \" is a result rather than progress and may be longer.
            if (text.isNotEmpty() && ! text.startsWith ("rendered "))
            {
                // Strictly less than the width: a full 40 characters would reach the last column.
                EXPECT_LT (text.length(), 40) << text;
                ++lines;
            }
        }

        // Without this, a run that showed no progress at all would pass, since there would be no
        // line to measure.
        EXPECT_GT (lines, 0) << run.output;
        takes.outputs.deleteRecursively();
    }
}

TEST (HostBatch, ExistingOutputIsReplacedOnlyWithForce)
{
    const Takes takes;
    ASSERT_TRUE (takes.outputs.createDirectory());
    const auto existing = takes.outputs.getChildFile ("interview.wav");
    ASSERT_TRUE (existing.replaceWithText ("an earlier render"));
    const juce::StringArray args { "render", bundlePath, takes.path ("interview.wav"), takes.path ("voice.aiff"), "--out-dir", takes.outputs.getFullPathName() };

    const auto kept = runTool (args);
    // The refused file makes the run exit with 1, but the other take is still rendered, as the
    // listing below shows.
    EXPECT_EQ (kept.exitCode, 1) << kept.output;
    EXPECT_TRUE (kept.output.contains ("already exists")) << kept.output;
    EXPECT_EQ (existing.loadFileAsString(), "an earlier render");
    EXPECT_EQ (listFolder (takes.outputs), "interview.wav, voice.aiff");

    auto forced = args;
    forced.add ("--force");
    ASSERT_EQ (runTool (forced).exitCode, 0);
    EXPECT_TRUE (readAudio (existing).has_value());
}

// The file-size limit stands in for a full disk: the second file's writes stop partway.
TEST (HostBatch, FailedWriteLeavesNoPartialOutput)
{
    const Takes takes;
    // Three seconds at 48 kHz in stereo are 288,000 samples, so the 100,000 bytes run out partway
    // through the audio, after the header and some samples are written.
    const auto run = runTool ({ "render", bundlePath, takes.path ("interview.wav"), "--out-dir", takes.outputs.getFullPathName() },
                              rlim_t { 100'000 });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("volmira-host: cannot write")) << run.output;
    EXPECT_EQ (listFolder (takes.outputs), juce::String());
}

TEST (HostBatch, PresetFileSetsTheParametersAsParamDoes)
{
    // Renders the same take three times: with a preset, with the same values as --param, and with
    // neither. The first two must agree exactly, and the third must differ, or ignored settings
    // would pass as equal ones.
    const Takes takes;
    const auto preset = takes.folder.getChildFile ("loud.preset");
    ASSERT_TRUE (preset.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<Parameters><PARAM id="sensitivity" value="9.0"/><PARAM id="outputVolume" value="-4.5"/></Parameters>)"));
    const auto viaPreset = takes.folder.getChildFile ("preset.wav");
    const auto viaParams = takes.folder.getChildFile ("params.wav");
    const auto plain = takes.folder.getChildFile ("plain.wav");

    ASSERT_EQ (runTool ({ "render", bundlePath, takes.path ("interview.wav"), viaPreset.getFullPathName(), "--preset", preset.getFullPathName() })
                   .exitCode,
               0);
    ASSERT_EQ (runTool ({ "render", bundlePath, takes.path ("interview.wav"), viaParams.getFullPathName(), "--param", "sensitivity=9", "--param", "outputVolume=-4.5" })
                   .exitCode,
               0);
    ASSERT_EQ (runTool ({ "render", bundlePath, takes.path ("interview.wav"), plain.getFullPathName() }).exitCode, 0);

    EXPECT_TRUE (sameSamples (readAudio (viaPreset)->samples, readAudio (viaParams)->samples));
    EXPECT_FALSE (sameSamples (readAudio (viaPreset)->samples, readAudio (plain)->samples));
}

TEST (HostBatch, HostilePresetFilesAreRefusedBeforeAnyFileIsTouched)
{
    const Takes takes;
    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = takes.folder.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    };

    // Ten thousand opened and never closed elements make 30,000 characters. That is under the 64
    // KB limit, so this preset must be refused for its content and not for its size, whatever its
    // depth does to a parser.
    juce::String deep;

    for (int i = 0; i < 10'000; ++i)
        deep << "<a>";

    // Opening a named pipe for reading waits until something opens it for writing, and nothing
    // here does. A tool that simply opened it would hang instead of reporting an error.
    const auto fifo = takes.folder.getChildFile ("fifo.preset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // The huge preset is well-formed, but its 10,000 comments of 16 characters come to 160,000
    // bytes, well over 64 KB. The last three aren't regular files: a pipe, a folder and a path
    // with nothing there.
    const juce::String presets[] = {
        write ("nan.preset", R"(<Parameters><PARAM id="sensitivity" value="nan"/></Parameters>)"),
        write ("deep.preset", "<Parameters>" + deep),
        write ("huge.preset", "<Parameters>" + juce::String::repeatedString ("<!-- padding -->", 10'000) + "</Parameters>"),
        write ("foreign.preset", R"(<Settings><PARAM id="sensitivity" value="3"/></Settings>)"),
        write ("garbage.preset", "not xml at all"),
        fifo.getFullPathName(),
        takes.folder.getFullPathName(),
        takes.folder.getChildFile ("missing.preset").getFullPathName(),
    };

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset);
        const auto run = runTool ({ "render", bundlePath, takes.path ("interview.wav"), "--out-dir", takes.outputs.getFullPathName(), "--preset", preset });
        // The input is a good take, so the preset alone must stop the run, and the empty listing
        // shows that no render came before the refusal.
        expectOneLineError (run);
        EXPECT_EQ (listFolder (takes.outputs), juce::String());

        // The limit reads as the host tool's guide gives it.
        if (preset.endsWith ("huge.preset"))
        {
            EXPECT_TRUE (run.output.contains ("of at most 64 KB")) << run.output;
        }

        if (preset.endsWith ("missing.preset"))
        {
            EXPECT_TRUE (run.output.contains ("preset not found: " + preset)) << run.output;
        }
    }
}

// The plug-in takes such rows as something else (the number's first digits, its current value,
// or nothing); the tool refuses them, naming the row and why.
TEST (HostBatch, PresetRowsThePlugInWouldMisreadAreRefused)
{
    const Takes takes;
    const struct
    {
        const char* row;
        const char* reason;
    } rows[] = {
        { R"(<PARAM id="sensitivity" value="abc"/>)", "not a finite number: \"abc\"" },
        { R"(<PARAM id="sensitivity" value=""/>)", "not a finite number: \"\"" },
        { R"(<PARAM id="sensitivity" value="0x8"/>)", "not a finite number: \"0x8\"" },
        { R"(<PARAM id="sensitivity" value="8abc"/>)", "not a finite number: \"8abc\"" },
        { R"(<PARAM id="sensitivity" value="inf"/>)", "not a finite number: \"inf\"" },
        { R"(<PARAM id="sensitivity" value="99"/>)", "which takes 1 to 10" },
        { R"(<PARAM id="lookahead" value="7.25"/>)", "the nearest it takes is 7" },
        { R"(<PARAM id="sensitivty" value="8"/>)", "names no parameter of the plug-in: \"sensitivty\"" },
        { R"(<PARAM value="8"/>)", "has no id" },
        { R"(<PARAM id="sensitivity"/>)", "has no value" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.row);
        const auto preset = takes.folder.getChildFile ("bad.preset");
        // A valid row goes first, which puts the bad one second. The message must therefore say
        // row 2, and the good row doesn't save the file from being refused.
        preset.replaceWithText (juce::String (R"(<Parameters><PARAM id="outputVolume" value="-3"/>)") + row.row + "</Parameters>");

        const auto run = runTool ({ "render", bundlePath, takes.path ("interview.wav"), "--out-dir", takes.outputs.getFullPathName(), "--preset", preset.getFullPathName() });
        expectOneLineError (run);
        EXPECT_TRUE (run.output.contains ("row 2 (")) << run.output;
        EXPECT_TRUE (run.output.contains (row.reason)) << run.output;
        // Stricter than an empty folder: the preset is refused before the output folder is even
        // made.
        EXPECT_FALSE (takes.outputs.exists());
    }
}

//==============================================================================
namespace
{
/** A 1 kHz sine in both channels of a 48 kHz stereo file, at a level in dBFS for a while. */
struct ToneSection
{
    // The level of the sine's peak, not its RMS: -20 dB gives an amplitude of 0.1.
    double levelDb;
    double seconds;
};

// Lays out one amplitude per frame, section after section, then multiplies a single sine by it. A
// section of 20 s at 48 kHz adds 960,000 entries. The sine runs on across the borders, so only the
// level changes there, not the phase.
juce::AudioBuffer<float> makeTones (std::initializer_list<ToneSection> sections, double rate)
{
    std::vector<float> amplitudes;

    for (const auto& section : sections)
        amplitudes.insert (amplitudes.end(), (size_t) (section.seconds * rate), (float) std::pow (10.0, section.levelDb / 20.0));

    return makeSignal (2, (int) amplitudes.size(), [&] (int, int i)
                       { return amplitudes[(size_t) i] * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate); });
}

// Takes the text after the label's first occurrence and reads the number at its start, ignoring
// the unit and the lines that follow. A missing label leaves an empty text, which reads as 0.
double readValue (const juce::String& output, const juce::String& label)
{
    return output.fromFirstOccurrenceOf (label, false, false).trim().getDoubleValue();
}
} // namespace

// The test signals of EBU Tech 3341 (integrated loudness and its gates) and Tech 3342 (loudness
// range), generated: the loudness they must read is what the standards say.
TEST (HostAnalyse, ReadsTheStandardsTestSignals)
{
    // The sections are held as an initializer_list, which doesn't own its elements. They live as
    // long as the cases array they are written in, so a Case must not be copied to outlive it.
    struct Case
    {
        const char* what;
        std::initializer_list<ToneSection> sections;
        double integratedLufs, loudnessRangeLu;
    };

    // Each case checks what its standard defines.
    const auto unchecked = std::nan ("");

    // In 3341 case 3 the average over everything is about -24.2, which puts the relative gate 10
    // lower at -34.2; the parts at -36 drop out and -23 remains. In case 5 nothing drops out, and
    // the extra 0.1 s is part of the sum: 40 s at -26 and 20.1 s at -20 average to -23.0 in
    // energy.
    const Case cases[] = {
        { "3341 case 1: -23 dBFS", { { -23.0, 20.0 } }, -23.0, 0.0 },
        { "3341 case 2: -33 dBFS", { { -33.0, 20.0 } }, -33.0, 0.0 },
        { "3341 case 3: the relative gate drops the quiet parts", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0, unchecked },
        { "3341 case 4: and the absolute gate the silent ones", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0, unchecked },
        { "3341 case 5: -26, -20, -26 dBFS", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0, unchecked },
        { "3342 case 1: -20 then -30 dBFS", { { -20.0, 20.0 }, { -30.0, 20.0 } }, unchecked, 10.0 },
        { "3342 case 2: -20 then -15 dBFS", { { -20.0, 20.0 }, { -15.0, 20.0 } }, unchecked, 5.0 },
        { "3342 case 3: -40 then -20 dBFS", { { -40.0, 20.0 }, { -20.0, 20.0 } }, unchecked, 20.0 },
    };

    const guitest::TempFolder temp;
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The name is the part before the colon, such as \"3341 case 1.wav\", which is different
        // for each case.
        const auto file = temp.folder.getChildFile (juce::String (c.what).upToFirstOccurrenceOf (":", false, false) + ".wav");
        writeAudio (file, makeTones (c.sections, rate), rate);

        const auto run = runTool ({ "analyse", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        if (! std::isnan (c.integratedLufs))
        {
            EXPECT_NEAR (readValue (run.output, "integrated loudness:"), c.integratedLufs, 0.1) << run.output;
        }

        if (! std::isnan (c.loudnessRangeLu))
        {
            EXPECT_NEAR (readValue (run.output, "loudness range:"), c.loudnessRangeLu, 1.0) << run.output;
        }
    }
}

// Silence has no level to take a logarithm of, so its loudness and peak must print as -inf. The
// bad file comes first: the silent one must still be analysed after it, while the exit code
// reports the failure.
TEST (HostAnalyse, SilenceReadsMinusInfinityAndBadFilesFailAlone)
{
    const guitest::TempFolder temp;
    const auto silence = temp.folder.getChildFile ("silence.wav");
    writeAudio (silence, makeSignal (2, 48000, [] (int, int)
                                     { return 0.0f; }),
                48000.0);
    const auto notAudio = temp.folder.getChildFile ("notes.flac");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));

    const auto run = runTool ({ "analyse", notAudio.getFullPathName(), silence.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("volmira-host: cannot read " + notAudio.getFullPathName() + ": not a FLAC file")) << run.output;
    EXPECT_TRUE (run.output.contains ("integrated loudness: -inf LUFS")) << run.output;
    EXPECT_TRUE (run.output.contains ("sample peak: -inf dBFS")) << run.output;
}

// The curve that the pictures show, held to the engine: the scalar reference engine settles on
// each tone on its own, from a fresh start, and above the threshold the output is the input
// through the make-up gain and the clipper alone.
TEST (HostCurve, MatchesTheEngineAtSteadyLevels)
{
    // The tool prints the curve as text, which is read into a map and then compared at 21 points,
    // three sensitivities by seven levels, with what the engine makes of a real tone.
    const auto run = runTool ({ "curve", bundlePath });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::map<std::pair<int, int>, std::pair<double, double>> curve; // (sensitivity, input dB) -> (output, boost)

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        const auto cells = juce::StringArray::fromTokens (line, false);

        // A data row has four cells: sensitivity, input, output and boost. Comments and other
        // lines are passed over. The input level is rounded to a whole number so that it can be
        // looked up exactly.
        if (cells.size() == 4 && ! line.startsWith ("#"))
            curve[{ cells[0].getIntValue(), juce::roundToInt (cells[1].getDoubleValue()) }] = { cells[2].getDoubleValue(), cells[3].getDoubleValue() };
    }

    // 3 * 61 = 183 different pairs. A repeated pair would overwrite the earlier one and leave the
    // count short.
    ASSERT_EQ (curve.size(), 3u * 61u) << run.output;
    constexpr double rate = 48000.0;
    // Long enough for the envelope to fall from where it starts to the quietest level.
    constexpr double settleSeconds = 8.0;

    for (const auto sensitivity : { 1, 5, 10 })
    {
        for (const auto levelDb : { -55, -40, -30, -24, -16, -6, 0 })
        {
            SCOPED_TRACE (juce::String ("sensitivity ") + juce::String (sensitivity) + ", " + juce::String (levelDb) + " dBFS");
            auto tone = makeSignal (1, (int) (settleSeconds * rate), [&] (int, int i)
                                    { return (float) (std::pow (10.0, levelDb / 20.0) * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate)); });

            // A new engine for each tone, so that nothing carries over from the level before.
            // Apart from the sensitivity, the settings are a 10 ms look-ahead and two gains of 0
            // dB.
            ReferenceEngine engine (rate, { 10.0f, (float) sensitivity, 0.0f, 0.0f });
            engine.process (tone);
            // Measures the peak of the last quarter second, samples 372,000 to 383,999, when the
            // level has settled. At 48 samples per period a quarter period is exactly 12 samples,
            // so the sine's true peak falls on a sample and isn't read too low.
            const auto settledDb = juce::Decibels::gainToDecibels ((double) tone.getMagnitude (0, (int) ((settleSeconds - 0.25) * rate), (int) (0.25 * rate)));

            // at throws if the pair is missing, where the map's [] would quietly add a pair of
            // zeros.
            const auto [outputDb, boostDb] = curve.at ({ sensitivity, levelDb });
            EXPECT_NEAR (outputDb, settledDb, 0.05);
            EXPECT_NEAR (boostDb, outputDb - levelDb, 0.002);

            // The threshold rises with the sensitivity: -24 dB at 1, about -18.7 at 5 and -12 at
            // 10.
            const auto thresholdDb = -24.0 + 12.0 * (sensitivity - 1) / 9.0;

            // Only levels more than 3 dB above the threshold have this simple form. At sensitivity
            // 1 those are -16, -6 and 0 dBFS, and at 5 and 10 only -6 and 0.
            if (levelDb > thresholdDb + 3.0)
            {
                // The make-up gain goes from 1 dB at sensitivity 1 to 6 dB at 10, and the clipper
                // turns x into x / (x + 1), which stays below 1. At sensitivity 10 and 0 dBFS, x
                // is 1.995, so the output is 0.666, or about -3.5 dB.
                const auto makeup = std::pow (10.0, (1.0 + 5.0 * (sensitivity - 1) / 9.0) / 20.0);
                const auto driven = std::pow (10.0, levelDb / 20.0) * makeup;
                EXPECT_NEAR (outputDb, 20.0 * std::log10 (driven / (driven + 1.0)), 0.01);
            }
        }
    }
}

// JUCE's LV2 hosting passes on neither the version nor the units, and learns the latency only
// once the plug-in has run; a broken bundle beside Volmira's is none of the tool's business.
TEST (HostTool, InfoOnTheLv2BundleShowsVersionUnitsAndLatencyAndNothingOfItsNeighbours)
{
    // The bundle is copied so that a broken neighbour can be put beside it without touching the
    // build's own folder.
    const guitest::TempFolder temp;
    const auto bundle = temp.folder.getChildFile ("Volmira.lv2");
    ASSERT_TRUE (juce::File (VOLMIRA_LV2_BUNDLE).copyDirectoryTo (bundle));
    const auto broken = temp.folder.getChildFile ("Broken.lv2");
    ASSERT_TRUE (broken.createDirectory() && broken.getChildFile ("manifest.ttl").replaceWithText ("not turtle <<<"));

    const auto run = runTool ({ "info", bundle.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* expected : { "version: " VOLMIRA_VERSION, "name=\"Lookahead (ms)\" unit=\"ms\"", "name=\"Output Volume (dB)\" unit=\"dB\"", "latency at 44100 Hz: 441 samples", "latency at 48000 Hz: 480 samples" })
        EXPECT_TRUE (run.output.contains (expected)) << expected << "\n"
                                                     << run.output;

    // Any mention of an error fails the test, whoever printed it, and so does the neighbour's
    // path.
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;
    EXPECT_FALSE (run.output.contains (broken.getFullPathName())) << run.output;
}

// libmpg123 would print its notes on a damaged frame straight to the terminal, between the tool's
// own lines.
TEST (HostTool, ADamagedMp3IsReadWithoutTheDecodersOwnNotes)
{
    const guitest::TempFolder temp;
    const auto tone = temp.folder.getChildFile ("tone.wav"), coded = temp.folder.getChildFile ("tone.mp3");
    writeAudio (tone, makeSignal (2, 44100 * 3, [] (int, int i)
                                  { return 0.3f * (float) std::sin (0.06 * i); }),
                44100.0);
    // The tool makes its own MP3 here, so this also needs a render to MP3 to work.
    ASSERT_EQ (runTool ({ "render", VOLMIRA_VST3_BUNDLE, tone.getFullPathName(), coded.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (coded.loadFileAsData (bytes));
    // Makes sure the damage below lands inside the file, with at least 7,600 bytes after it for
    // the decoder to pick up again.
    ASSERT_GT (bytes.getSize(), 20000u);

    // Overwrites 400 bytes. An MPEG frame starts with eleven set bits, and 0x55 alternates ones
    // and zeros, so the decoder finds no frame start within the run and has to search beyond it.
    for (size_t i = 12000; i < 12400; ++i)
        bytes[i] = 0x55; // a run of garbage where frames were

    const auto damaged = temp.folder.getChildFile ("damaged.mp3");
    damaged.replaceWithData (bytes.getData(), bytes.getSize());

    const auto run = runTool ({ "analyse", damaged.getFullPathName() });
    // Damage in the middle isn't a failure: the file still counts as read, and the output must
    // begin with the tool's own line about it.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.startsWith (damaged.getFullPathName() + ": MP3")) << run.output;
    EXPECT_FALSE (run.output.contains ("Note:") || run.output.contains ("resync")) << run.output;
}

// Installed where hosts look, the plug-in need not be named: the tool tells a bundle from an
// audio file by what it is, and says which bundle it used.
TEST (HostTool, TheInstalledPlugInIsUsedWhenNoBundleIsGiven)
{
    const guitest::ScopedTemporaryHome home;
    const guitest::TempFolder temp;
    ASSERT_TRUE (home.temp.folder.getChildFile (".vst3").createDirectory());
    const auto installed = home.temp.folder.getChildFile (".vst3/Volmira.vst3");
    // A link is enough to install the bundle, and it must be in place before the run that names no
    // plug-in.
    ASSERT_TRUE (juce::File (VOLMIRA_VST3_BUNDLE).createSymbolicLink (installed, false));

    const auto input = temp.folder.getChildFile ("in.wav");
    writeAudio (input, makeSignal (2, 4800, [] (int, int i)
                                   { return 0.1f * (float) std::sin (0.05 * i); }),
                48000.0);
    const auto named = temp.folder.getChildFile ("named.wav"), unnamed = temp.folder.getChildFile ("unnamed.wav");

    ASSERT_EQ (runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), named.getFullPathName() }).exitCode, 0);
    // With the bundle left out, the first argument is the audio file, which must not be taken for
    // a plug-in.
    const auto run = runTool ({ "render", input.getFullPathName(), unnamed.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("using the plug-in installed at " + installed.getFullPathName())) << run.output;
    // Equal samples show that the plug-in found in the home folder renders just as the named one
    // does.
    EXPECT_TRUE (sameSamples (readAudio (named)->samples, readAudio (unnamed)->samples));
}
