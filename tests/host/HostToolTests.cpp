#include "GuiTestHelpers.h"
#include "HostTestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace testing_support;

namespace
{
struct ToolRun
{
    int exitCode;
    juce::String output;
};

// The child inherits the file-size limit in force when it is forked; this process's own is put back.
bool startWithFileSizeLimit (juce::ChildProcess& process, const juce::StringArray& command, rlim_t bytes)
{
    rlimit previous {};

    if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
        return false;

    auto limited = previous;
    limited.rlim_cur = bytes;

    if (setrlimit (RLIMIT_FSIZE, &limited) != 0)
        return false;

    const auto started = process.start (command);
    setrlimit (RLIMIT_FSIZE, &previous);
    return started;
}

ToolRun runCommand (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit = std::nullopt)
{
    juce::ChildProcess process;
    const auto started = fileSizeLimit.has_value() ? startWithFileSizeLimit (process, command, *fileSizeLimit)
                                                   : process.start (command);
    if (! started)
        return { -1, "could not start " + command[0] };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60'000);
    return { (int) process.getExitCode(), output };
}

ToolRun runTool (const juce::StringArray& args, std::optional<rlim_t> fileSizeLimit = std::nullopt)
{
    juce::StringArray command { VOLMIRA_HOST_TOOL };
    command.addArray (args);
    return runCommand (command, fileSizeLimit);
}

void expectOneLineError (const ToolRun& run)
{
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.startsWith ("volmira-host: ")) << run.output;
    EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
}

juce::String listFolder (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names.joinIntoString (", ");
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                          (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Eighty bytes whose RF64 header declares 2^30 frames of 8192 channels of 32-bit float: more
// than any machine's memory, so that trusting the header fails on every machine.
void writeWavClaimingMoreThanItHolds (const juce::File& file)
{
    constexpr int channels = 8192, bytesPerFrame = channels * 4;
    constexpr juce::int64 frames = 1 << 30;

    juce::MemoryOutputStream wav;
    wav.write ("RF64", 4);
    wav.writeInt (-1);
    wav.write ("WAVEds64", 8);
    wav.writeInt (28);
    wav.writeInt64 (72);
    wav.writeInt64 (frames * bytesPerFrame);
    wav.writeInt64 (frames);
    wav.writeInt (0);
    wav.write ("fmt ", 4);
    wav.writeInt (16);
    wav.writeShort (3);
    wav.writeShort ((short) channels);
    wav.writeInt (48000);
    wav.writeInt (48000 * bytesPerFrame);
    wav.writeShort ((short) bytesPerFrame);
    wav.writeShort (32);
    wav.write ("data", 4);
    wav.writeInt (-1);

    ASSERT_EQ (wav.getDataSize(), 80u);
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));
}

// A path that exists but that this process cannot open, even as root: a device node with no
// device behind it, or where making one is not allowed, a file without any permissions.
void makeUnreadableFile (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();

    if (::mknod (path, S_IFCHR | 0600, makedev (0, 0)) != 0)
    {
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
        ASSERT_EQ (::chmod (path, 0), 0);
    }

    ASSERT_TRUE (juce::FileInputStream (file).failedToOpen());
}
} // namespace

TEST (HostTool, InfoShowsWhatAHostSees)
{
    const auto run = runTool ({ "info", VOLMIRA_VST3_BUNDLE });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* expected : { "name: Volmira", "vendor: Quillory", "version: " VOLMIRA_VERSION, "category: Fx",
                                  "parameters: 5", "name=\"Sensitivity\" unit=\"\" default=0.444444 (\"5\")",
                                  "latency at 44100 Hz: 441 samples", "latency at 48000 Hz: 480 samples", "tail: 0 s" })
        EXPECT_TRUE (run.output.contains (expected)) << expected << "\n" << run.output;
}

TEST (HostTool, RenderKeepsRateAndChannelsAndCompensatesLatency)
{
    juce::TemporaryFile input (".wav"), output (".wav");
    const auto audio = makeSignal (1, 4800, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; });
    writeWav (input.getFile(), audio, 48000.0);

    const auto run = runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFile().getFullPathName(),
                                output.getFile().getFullPathName(), "--param", "lookahead=5", "--block", "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("latency: 240 samples")) << run.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.getFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    ASSERT_EQ (reader->lengthInSamples, 4800);

    juce::AudioBuffer<float> rendered (1, 4800);
    reader->read (&rendered, 0, 4800, 0, true, false);

    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i) != 0.0f, i == 100) << i;
}

TEST (HostTool, BadInvocationsFailWithOneLineAndWriteNothing)
{
    const guitest::TempFolder temp;
    const auto& folder = temp.folder;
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

    const juce::StringArray cases[] = {
        { "play", bundle },
        { "info" },
        { "info", folder.getChildFile ("missing.vst3").getFullPathName() },
        { "info", folder.getFullPathName() },
        { "render", bundle, folder.getChildFile ("missing.wav").getFullPathName(), out },
        { "render", bundle, notWav.getFullPathName(), out },
        { "render", bundle, unreadable.getFullPathName(), out },
        { "render", bundle, truncated.getFullPathName(), out },
        { "render", bundle, out, "--block", "0" },
        { "render", bundle, out, "--block", "4294967808" },
        { "render", bundle, out, "--block", "99999999999999999999" },
        { "render", bundle, out, "--block" },
        { "render", bundle, out, "--param", "sensitivity" },
        { "render", bundle, out, "--param", "sensitivity=nan" },
        { "render", bundle, out, "--param", "sensitivity=1e999" },
        { "render", bundle, out, "--param", "sensitivity=1-2" },
        { "render", bundle, out, "--param", "nonsense=3" },
        { "render", bundle, out, "--loud" },
        { "render", bundle, outputs.getChildFile ("no/such/folder/out.wav").getFullPathName() },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        expectOneLineError (runTool (args));
        EXPECT_EQ (listFolder (outputs), juce::String());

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
    writeWav (input, makeSignal (1, 1000, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; }), 48000.0);

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::File output;
        rlim_t (*limit) (rlim_t oldSize);
    };

    const auto wav = folder.getChildFile ("out.wav");
    const auto png = folder.getChildFile ("out.png");
    const juce::StringArray render { "render", bundle, input.getFullPathName(), wav.getFullPathName() };
    const juce::StringArray screenshot { "screenshot", bundle, png.getFullPathName() };

    const Case cases[] = {
        { "render, no room at all", render, wav, [] (rlim_t) { return rlim_t { 0 }; } },
        { "render, no room for the last byte", render, wav, [] (rlim_t size) { return size - 1; } },
        { "screenshot, no room at all", screenshot, png, [] (rlim_t) { return rlim_t { 0 }; } },
        { "screenshot, room for half", screenshot, png, [] (rlim_t size) { return size / 2; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto first = runTool (c.args);
        ASSERT_EQ (first.exitCode, 0) << first.output;

        juce::MemoryBlock oldOutput;
        ASSERT_TRUE (c.output.loadFileAsData (oldOutput));
        const auto before = listFolder (folder);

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
    const auto run = runCommand ({ "sh", "-c", "exec \"$@\" > /dev/full", "sh", VOLMIRA_HOST_TOOL, "info", VOLMIRA_VST3_BUNDLE });
    expectOneLineError (run);
    EXPECT_TRUE (run.output.contains ("standard output")) << run.output;
}
