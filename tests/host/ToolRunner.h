#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <sys/resource.h>

/** Runs volmira-host as a user does, and reads and writes the audio files it works on. */
namespace tool_testing
{
struct ToolRun
{
    int exitCode;
    juce::String output; // standard output and standard error together
};

/** Runs a command to its end, optionally under a file-size limit that stands in for a full disk. */
ToolRun runCommand (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit = std::nullopt);

/** Runs the built volmira-host with these arguments. */
ToolRun runTool (const juce::StringArray& args, std::optional<rlim_t> fileSizeLimit = std::nullopt);

/** Runs the built volmira-host and keeps only what it writes on standard output. */
ToolRun runToolForOutput (const juce::StringArray& args);

/** Expects the one line "volmira-host: ..." of a command that failed, and exit code 1. */
void expectOneLineError (const ToolRun& run);

/** The names in a folder, hidden ones included, sorted and joined with ", ". */
juce::String listFolder (const juce::File& folder);

/** Writes audio with JUCE's own writer: WAV, AIFF or FLAC by the file's extension, whole
    numbers of the given bits, or 32-bit float WAV. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24);

struct ReadAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

/** Reads a WAV, AIFF or FLAC file with JUCE's own reader, or nothing if it cannot. */
std::optional<ReadAudio> readAudio (const juce::File& file);

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace tool_testing
