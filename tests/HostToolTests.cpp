/*
 * Runs the command-line host tool as a child process and judges it by its exit code, its printed
 * text and the files it leaves behind. One test looks for expected fragments, one sends an impulse
 * through WAV files, and one goes through invocations that have to fail. Each call goes through
 * runTool, which reports a failed start in the same result type, with exit code -1.
 */
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct ToolRun
{
    int exitCode;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { VOLMIRA_HOST_TOOL };
    command.addArray (args);

    if (! process.start (command))
        return { -1, "could not start the tool" };

    // Reading to the end comes before waiting: a tool whose output filled the pipe would block on
    // writing and never exit.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60'000);
    return { (int) process.getExitCode(), output };
}

// Writes 24-bit samples. The writer owns the stream, and its destructor at the end of this
// function completes the file, so a caller can hand the path on straight away.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                          (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

TEST (HostTool, InfoShowsWhatAHostSees)
{
    const auto run = runTool ({ "info", VOLMIRA_VST3_BUNDLE });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The default of 0.444444 is sensitivity 5 in its range of 1 to 10: (5 - 1) / 9.
    for (const auto* expected : { "name: Volmira", "vendor: Quillory", "version: 1.9.0", "category: Fx",
                                  "parameters: 5", "name=\"Sensitivity\" unit=\"\" default=0.444444 (\"5\")",
                                  "latency at 44100 Hz: 441 samples", "latency at 48000 Hz: 480 samples", "tail: 0 s" })
        EXPECT_TRUE (run.output.contains (expected)) << expected << "\n" << run.output;
}

TEST (HostTool, RenderKeepsRateAndChannelsAndCompensatesLatency)
{
    juce::TemporaryFile input (".wav"), output (".wav");
    const auto audio = makeSignal (1, 4800, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; });
    writeWav (input.getFile(), audio, 48000.0);

    // 5 ms at 48 kHz are 240 samples, which is no multiple of the 100-sample block, so the latency
    // ends inside a block.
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

    // The impulse has to return at index 100 and nowhere else. Uncompensated it would sit at 340.
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i) != 0.0f, i == 100) << i;
}

TEST (HostTool, BadInvocationsFailWithOneLineAndWriteNothing)
{
    const auto folder = juce::File::createTempFile ("volmira-tool");
    ASSERT_TRUE (folder.createDirectory());
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    const auto notWav = folder.getChildFile ("notes.wav");
    notWav.replaceWithText ("not audio");
    const juce::String bundle (VOLMIRA_VST3_BUNDLE);

    const juce::StringArray cases[] = {
        { "play", bundle },
        { "info" },
        { "info", folder.getChildFile ("missing.vst3").getFullPathName() },
        { "info", folder.getFullPathName() },
        { "render", bundle, folder.getChildFile ("missing.wav").getFullPathName(), out },
        { "render", bundle, notWav.getFullPathName(), out },
        { "render", bundle, out, "--block", "0" },
        { "render", bundle, out, "--block" },
        { "render", bundle, out, "--param", "sensitivity" },
        { "render", bundle, out, "--param", "nonsense=3" },
        { "render", bundle, out, "--loud" },
        { "render", bundle, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (args);
        EXPECT_NE (run.exitCode, 0);
        // A tool that could not be started also gives a non-zero code; this prefix is what tells
        // the two apart.
        EXPECT_TRUE (run.output.startsWith ("volmira-host: ")) << run.output;
        // trimEnd drops the closing line break, so one that remains means a second line.
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        // notes.wav is the one child; an output file or a leftover temporary file would raise the
        // count.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    folder.deleteRecursively();
}
