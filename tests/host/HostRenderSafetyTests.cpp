// volmira-host never costs a take: a render replaces no input, replaces an existing file only
// when asked to, and a signal leaves nothing half-written behind.

#include "GuiTestHelpers.h"
#include "TestSupport.h"
#include "ToolRunner.h"
#include "standalone/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using namespace tool_testing;

namespace
{
// The tests run the tool on takes in temporary folders and compare folder listings and file
// contents before and after, so that a changed take or a stray file shows up. Runs that end by
// themselves go through runTool. Where a render has to be interrupted, standalone::Subprocess
// starts it and provides the process ID to signal. Those tests first wait for the hidden temporary
// file, so that the signal arrives while output is being written, and they use long takes with
// --block 8 to keep the render busy long enough.
const juce::String bundle (VOLMIRA_VST3_BUNDLE);

// Gives each channel a sine of its own, 220 Hz on the first and 275 Hz on the second, at a tenth
// of full scale. The phase is worked out in double from the sample index, so it does not drift
// over long takes.
juce::AudioBuffer<float> makeChord (int channels, int length, double rate)
{
    return makeSignal (channels, length, [rate] (int channel, int i)
                       { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * (220.0 + 55.0 * channel) * i / rate); });
}

/** A take and a preset in a folder of their own. */
struct Session
{
    // The members are initialised before this body runs, so the folder and both paths are ready.
    // The take is 4800 samples, a tenth of a second, which keeps the renders short.
    Session()
    {
        writeAudio (take, makeChord (2, 4800, 48000.0), 48000.0);
        preset.replaceWithText (R"(<Parameters><PARAM id="sensitivity" value="7.0"/></Parameters>)");
    }

    // Returns the whole file, header included, so that two results can be compared byte for byte.
    // A file that cannot be read gives an empty block.
    juce::MemoryBlock contents (const juce::File& file) const
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Must stay the first member: take and preset read its folder when they are initialised, and
    // members are initialised in the order they are declared.
    const guitest::TempFolder temp;
    const juce::File take = temp.folder.getChildFile ("take.wav");
    const juce::File preset = temp.folder.getChildFile ("room.preset");
};
} // namespace

// Each refused command must print a one-line error, leave the folder's listing as it was and keep
// the take's bytes.
TEST (HostRenderSafety, OneFileRenderReplacesNoInputAndNothingWithoutForce)
{
    const Session session;
    const auto& folder = session.temp.folder;
    // Read before any command runs, as the reference for every case below.
    const auto takeBytes = session.contents (session.take);
    const auto take = session.take.getFullPathName();

    const auto linked = folder.getChildFile ("linked.wav");
    ASSERT_TRUE (session.take.createSymbolicLink (linked, false));
    // A hard link is a second name for the same file, with no link to resolve, so comparing paths
    // would not reveal that it is the input.
    const auto hardLinked = folder.getChildFile ("hard-linked.wav");
    ASSERT_EQ (::link (take.toRawUTF8(), hardLinked.getFullPathName().toRawUTF8()), 0);
    // A separate file that merely has the same content. It is not an input, so what protects it is
    // the missing --force.
    const auto existing = folder.getChildFile ("earlier-render.wav");
    ASSERT_TRUE (session.take.copyFileTo (existing));

    // message is a part of the error text that tells this refusal from the others.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };

    // Where the output is one of the inputs, most cases add --force, to show that it lifts the
    // protection of existing files but not that of inputs.
    const Case cases[] = {
        { "the output forgotten", { "render", bundle, take }, "render BUNDLE IN OUT" },
        { "the output forgotten, --force added", { "render", bundle, take, "--force" }, "render BUNDLE IN OUT" },
        { "the demo over an existing file", { "render", bundle, "--demo", take }, "--force" },
        { "the input as its own output", { "render", bundle, take, take }, "the input itself" },
        { "... even with --force", { "render", bundle, take, take, "--force" }, "the input itself" },
        { "the input through a symbolic link", { "render", bundle, take, linked.getFullPathName(), "--force" }, "the input itself" },
        { "the input through a hard link", { "render", bundle, take, hardLinked.getFullPathName(), "--force" }, "the input itself" },
        { "the preset it reads", { "render", bundle, take, session.preset.getFullPathName(), "--preset", session.preset.getFullPathName(), "--force" }, "one of the render's inputs" },
        { "an existing file", { "render", bundle, take, existing.getFullPathName() }, "--force" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Listed afresh for each case, so that a failure in one does not carry over into the next.
        const auto before = listFolder (folder);
        const auto run = runTool (c.args);
        expectOneLineError (run);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (listFolder (folder), before);
        EXPECT_TRUE (session.contents (session.take) == takeBytes);
    }

    // The message for the forgotten output names the file and says how to render it.
    const auto forgotten = runTool ({ "render", bundle, take });
    EXPECT_TRUE (forgotten.output.contains (take) && forgotten.output.contains ("render BUNDLE IN OUT")) << forgotten.output;
}

// A take already in the output folder is read by one render and would be replaced by another's.
TEST (HostRenderSafety, ABatchReplacesNoneOfItsInputsEvenWithForce)
{
    const Session session;
    const auto outputs = session.temp.folder.getChildFile ("levelled");
    ASSERT_TRUE (outputs.createDirectory());
    // Has the name that the first take's output would get in this folder, so that rendering the
    // first input would overwrite the second.
    const auto inOutputs = outputs.getChildFile ("take.wav");
    ASSERT_TRUE (session.take.copyFileTo (inOutputs));
    // The second input is the one at risk, so its bytes are the ones kept for comparison.
    const auto before = session.contents (inOutputs);

    const auto run = runTool ({ "render", bundle, session.take.getFullPathName(), inOutputs.getFullPathName(), "--out-dir", outputs.getFullPathName(), "--force" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("would replace the input " + inOutputs.getFullPathName())) << run.output;
    // The clash stops the whole batch; neither of the two files is rendered.
    EXPECT_TRUE (run.output.contains ("0 of 2 file(s) rendered")) << run.output;
    EXPECT_TRUE (session.contents (inOutputs) == before);
    // The input is still the one entry listed, with no output beside it.
    EXPECT_EQ (listFolder (outputs), "take.wav");
}

TEST (HostRenderSafety, ForceReplacesAnOutputAndTheDemoRunsAgain)
{
    const Session session;
    const auto output = session.temp.folder.getChildFile ("levelled.wav");
    // Text rather than audio, so that reading the file as audio afterwards proves it was replaced.
    ASSERT_TRUE (output.replaceWithText ("an earlier render"));

    const auto forced = runTool ({ "render", bundle, session.take.getFullPathName(), output.getFullPathName(), "--force" });
    ASSERT_EQ (forced.exitCode, 0) << forced.output;
    EXPECT_TRUE (readAudio (output).has_value());

    const auto demo = session.temp.folder.getChildFile ("demo.wav");

    for (const auto* attempt : { "first", "again with --force" })
    {
        SCOPED_TRACE (attempt);
        juce::StringArray args { "render", bundle, "--demo", demo.getFullPathName() };

        // In the first round the file does not exist yet and the demo runs without the option; in
        // the second it does, and --force is needed.
        if (demo.exists())
            args.add ("--force");

        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("quiet section:")) << run.output;
    }
}

// Help that was asked for exits with 0, whereas a call without arguments prints the same usage
// line but exits with 2.
TEST (HostRenderSafety, HelpAndVersion)
{
    for (const auto* option : { "--help", "-h" })
    {
        SCOPED_TRACE (option);
        const auto run = runTool ({ option });
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("usage: volmira-host")) << run.output;
        EXPECT_TRUE (run.output.contains ("--target-lufs")) << run.output;
    }

    const auto renderHelp = runTool ({ "render", "--help" });
    EXPECT_EQ (renderHelp.exitCode, 0);
    EXPECT_TRUE (renderHelp.output.startsWith ("usage: volmira-host")) << renderHelp.output;

    const auto version = runTool ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // The two literals are joined at compile time, so VOLMIRA_VERSION must be defined as a quoted
    // string. trim removes the line break that ends the output.
    EXPECT_EQ (version.output.trim(), "volmira-host " VOLMIRA_VERSION);

    const auto bare = runTool ({});
    EXPECT_EQ (bare.exitCode, 2);
    EXPECT_TRUE (bare.output.startsWith ("usage: volmira-host")) << bare.output;
}

//==============================================================================
namespace
{
// Looks at files directly in the folder, not in subfolders, and stops at the first match. The
// iterator lists hidden files because ignoreHiddenFiles is not among its flags.
bool holdsHiddenFile (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
        if (entry.getFile().getFileName().startsWithChar ('.'))
            return true;

    return false;
}

/** Waits, without a deadline of its own (CTest's timeout ends a hung test), until the tool has
    begun writing its output: a hidden temporary file appears in the folder. False if the tool
    ended first. */
bool waitForTemporaryFile (standalone::Subprocess& tool, const juce::File& folder)
{
    while (tool.isRunning())
    {
        // Any hidden file counts, so the folder must hold none when the tool starts; otherwise
        // this would return before the write had begun.
        if (holdsHiddenFile (folder))
            return true;

        // A short pause keeps the loop from taking processor time from the render it watches.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}
} // namespace

// Long takes rendered in small blocks give the signal time to arrive mid-write, however busy the
// machine; the test waits for the write to begin rather than for a time.
TEST (HostRenderSafety, ASignalMidWriteLeavesNothingBehind)
{
    // The takes and the outputs have separate folders, so that each can be checked on its own
    // after a signal.
    const guitest::TempFolder temp;
    const auto& folder = temp.folder;
    const auto inputs = folder.getChildFile ("takes");
    const auto outputs = folder.getChildFile ("levelled");
    ASSERT_TRUE (inputs.createDirectory() && outputs.createDirectory());
    constexpr double rate = 48000.0;
    // Two minutes, or 5,760,000 samples per channel.
    const auto take = makeChord (2, (int) (120 * rate), rate);
    const auto first = inputs.getChildFile ("first.wav"), second = inputs.getChildFile ("second.wav");
    writeAudio (first, take, rate, 16);
    writeAudio (second, take, rate, 16);
    const auto takesBefore = listFolder (inputs);

    // The arguments after the tool's path, as std::string because that is what Subprocess is
    // given.
    struct Mode
    {
        const char* what;
        std::vector<std::string> args;
    };

    const auto path = [] (const juce::File& file)
    { return file.getFullPathName().toStdString(); };
    // The batch runs two jobs, so the signal may find more than one file being written.
    const Mode modes[] = {
        { "one file", { "render", path (juce::File (bundle)), path (first), path (outputs.getChildFile ("first.wav")), "--block", "8" } },
        { "a batch", { "render", path (juce::File (bundle)), path (first), path (second), "--out-dir", path (outputs), "--jobs", "2", "--block", "8" } },
    };

    for (const auto& mode : modes)
    {
        // Both modes meet all three signals, which makes six separate runs.
        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        {
            SCOPED_TRACE (juce::String (mode.what) + ", " + sigabbrev_np (signal));
            // The tool's own path comes first, followed by the arguments of the mode.
            std::vector<std::string> command { VOLMIRA_HOST_TOOL };
            command.insert (command.end(), mode.args.begin(), mode.args.end());
            standalone::Subprocess tool ({ command, {}, {}, -1 });

            // Must come before the signal: one sent earlier could stop the tool before there was
            // anything to clean up, and the test would pass without showing much.
            ASSERT_TRUE (waitForTemporaryFile (tool, outputs)) << "the render ended before it wrote anything";
            ASSERT_EQ (::kill (tool.getPid(), signal), 0);
            const auto status = tool.waitForExit (std::chrono::minutes (2));

            ASSERT_TRUE (status.has_value()) << "the tool did not stop";
            // The tool must end by exiting. A signal that it did not handle would end the process
            // directly, with no chance to remove the temporary file.
            EXPECT_TRUE (status->exited) << standalone::describe (status);
            // Follows the shell's convention: 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
            EXPECT_EQ (status->code, 128 + signal) << standalone::describe (status);
            // Neither a temporary file nor a finished output may be listed.
            EXPECT_EQ (listFolder (outputs), juce::String());
            EXPECT_EQ (listFolder (inputs), takesBefore);
        }
    }
}

// A render killed outright cannot remove its temporary file; the next render into that folder
// does, and says so, but never a file another render is still writing, nor one of another name.
TEST (HostRenderSafety, ATemporaryFileLeftByAKilledRenderIsRemovedByTheNext)
{
    const Session session;
    const auto outputs = session.temp.folder.getChildFile ("levelled");
    ASSERT_TRUE (outputs.createDirectory());
    const auto longTake = session.temp.folder.getChildFile ("long.wav");
    // One minute, 2,880,000 samples per channel, so that the kill arrives before the render is
    // done.
    writeAudio (longTake, makeChord (2, 48000 * 60, 48000.0), 48000.0, 16);

    const auto path = [] (const juce::File& file)
    { return file.getFullPathName().toStdString(); };
    standalone::Subprocess killed ({ { VOLMIRA_HOST_TOOL, "render", path (juce::File (bundle)), path (longTake), path (outputs.getChildFile ("long.wav")), "--block", "8" }, {}, {}, -1 });
    ASSERT_TRUE (waitForTemporaryFile (killed, outputs)) << "the render ended before it wrote anything";
    // SIGKILL cannot be caught, so the tool gets no chance to tidy up.
    ASSERT_EQ (::kill (killed.getPid(), SIGKILL), 0);
    // Waits for the process to be gone, since the system releases its file locks when it ends and
    // the leftover then no longer looks like one in use.
    ASSERT_TRUE (killed.waitForExit (std::chrono::minutes (2)).has_value());
    const auto leftover = outputs.findChildFiles (juce::File::findFiles, false, ".long.wav.*.part");
    // Exactly one, because the checks below follow this file by index 0.
    ASSERT_EQ (leftover.size(), 1) << listFolder (outputs);

    // One being written by a live process (this one holds its lock), and names of other making.
    const auto live = outputs.getChildFile (".other.wav.0123456789abcdef.part");
    ASSERT_TRUE (live.replaceWithText ("being written"));
    // flock needs an open descriptor, and read-only is enough for an exclusive lock. O_CLOEXEC
    // keeps the descriptor from being passed on to the tool started below.
    const auto liveDescriptor = ::open (live.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    // The lock must be held until the tool has finished, so the descriptor is closed only after
    // the run.
    ASSERT_EQ (::flock (liveDescriptor, LOCK_EX), 0);
    // Each name misses the temporary pattern in one way: no sixteen-digit part, capital letters in
    // that part, or no leading dot.
    const juce::StringArray foreign { ".notes.part", ".take.wav.0123456789ABCDEF.part", "take.wav.0123456789abcdef.part" };

    for (const auto& name : foreign)
        ASSERT_TRUE (outputs.getChildFile (name).replaceWithText ("someone else's"));

    // Renders to take.wav, not long.wav, so the leftover has to be found by the form of its name
    // and not by the name of this output.
    const auto run = runTool ({ "render", bundle, session.take.getFullPathName(), outputs.getChildFile ("take.wav").getFullPathName() });
    ::close (liveDescriptor);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("removed " + leftover[0].getFullPathName())) << run.output;
    // The message alone is not enough; the file itself must be gone.
    EXPECT_FALSE (leftover[0].exists());
    EXPECT_TRUE (live.exists());

    for (const auto& name : foreign)
        EXPECT_TRUE (outputs.getChildFile (name).exists()) << name;
}

// Where the longest name a folder takes leaves no room for the temporary file's additions, the
// temporary name is cut short and the output keeps its own name.
TEST (HostRenderSafety, AnOutputNameNearTheFoldersLimitIsWritten)
{
    const Session session;

    // Lengths in bytes. The leading dot, a dot with sixteen digits and ".part" add 23 bytes, so a
    // name of 232 still fits into 255, while one of 233 is a byte too long. 255 itself is the
    // usual limit for a file name on Linux.
    for (const auto length : { 232, 233, 250, 255 })
    {
        SCOPED_TRACE (length);
        // "é" takes two bytes in UTF-8, and an "x" makes up an odd remainder: for 233, 114 times
        // "é", one "x" and ".wav" are 228 + 1 + 4 bytes. With two-byte characters, a cut at a
        // fixed number of bytes could fall inside one.
        const auto name = juce::String::repeatedString ("é", (length - 4) / 2) + juce::String::repeatedString ("x", (length - 4) % 2) + ".wav";
        // Confirms the sum above, since the limit counts bytes and not characters.
        ASSERT_EQ ((int) name.getNumBytesAsUTF8(), length);
        const auto output = session.temp.folder.getChildFile (name);

        const auto run = runTool ({ "render", bundle, session.take.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // Reading the file under its full name also shows that the output's own name was not
        // shortened.
        EXPECT_TRUE (readAudio (output).has_value());
        EXPECT_TRUE (output.deleteFile());
    }
}
