/*
 * Starts commands as child processes and collects their exit code and output, and gives tests
 * helpers to write, read back and compare audio files. The public run functions all end in one
 * internal run(), which chooses between a plain start and a start under a file-size limit; two of
 * them first put the tool's path in front of the arguments. The audio helpers pick the format by
 * file extension when writing and let JUCE's registered formats find it when reading.
 */
#include "ToolRunner.h"

#include <gtest/gtest.h>

namespace tool_testing
{
namespace
{
    constexpr int bothStreams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr;

    // The child inherits the file-size limit in force when it is forked; this process's own is put back.
    bool startWithFileSizeLimit (juce::ChildProcess& process, const juce::StringArray& command, rlim_t bytes)
    {
        rlimit previous {};

        if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
            return false;

        // Only the soft limit changes. The hard limit stays, so this process may raise its soft
        // limit again afterwards; a value above the hard limit makes setrlimit fail and nothing is
        // started.
        auto limited = previous;
        limited.rlim_cur = bytes;

        if (setrlimit (RLIMIT_FSIZE, &limited) != 0)
            return false;

        const auto started = process.start (command);
        // Restored whether or not the start worked, or the test process's own later writes would
        // fall under the limit.
        setrlimit (RLIMIT_FSIZE, &previous);
        return started;
    }

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();

        if (file.hasFileExtension ("aif;aiff"))
            return std::make_unique<juce::AiffAudioFormat>();

        return std::make_unique<juce::WavAudioFormat>();
    }

    ToolRun run (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit, int streams)
    {
        juce::ChildProcess process;
        // The limited start passes no streams and so gets JUCE's default, which is both; the
        // callers that can give a limit ask for both too.
        const auto started = fileSizeLimit.has_value() ? startWithFileSizeLimit (process, command, *fileSizeLimit)
                                                       : process.start (command, streams);
        if (! started)
            return { -1, "could not start " + command[0] };

        // Read before waiting: a child that prints more than the pipe holds would block until
        // someone drains it, and so would not exit.
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60'000);
        return { (int) process.getExitCode(), output };
    }

    juce::StringArray toolCommand (const juce::StringArray& args)
    {
        juce::StringArray command { VOLMIRA_HOST_TOOL };
        command.addArray (args);
        return command;
    }
} // namespace

ToolRun runCommand (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit)
{
    return run (command, fileSizeLimit, bothStreams);
}

ToolRun runTool (const juce::StringArray& args, std::optional<rlim_t> fileSizeLimit)
{
    return run (toolCommand (args), fileSizeLimit, bothStreams);
}

ToolRun runToolForOutput (const juce::StringArray& args)
{
    return run (toolCommand (args), std::nullopt, juce::ChildProcess::wantStdOut);
}

void expectOneLineError (const ToolRun& run)
{
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.startsWith ("volmira-host: ")) << run.output;
    // trimEnd drops the closing line break, so a newline still found means a second line.
    EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
}

juce::String listFolder (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order is not fixed; sorting lets a test compare the text exactly.
    names.sort (false);
    return names.joinIntoString (", ");
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    const auto format = formatFor (file);
    // The writer takes over the stream, and its destruction at the end of this function completes
    // the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

std::optional<ReadAudio> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return std::nullopt;

    ReadAudio audio { juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples), reader->sampleRate, (int) reader->bitsPerSample, reader->usesFloatingPointData };
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // Exact float comparison with no tolerance, so one differing sample is enough to return false.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (! std::equal (a.getReadPointer (channel), a.getReadPointer (channel) + a.getNumSamples(), b.getReadPointer (channel)))
            return false;

    return true;
}
} // namespace tool_testing
