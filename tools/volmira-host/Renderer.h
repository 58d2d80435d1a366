#pragma once

#include "AudioFiles.h"
#include "Loudness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <optional>

namespace host
{
/** How the plug-in is set up for a render: a preset's state first, then single parameters by
    their IDs and real values, and the block size the audio goes through it in. */
struct RenderSettings
{
    std::optional<juce::MemoryBlock> presetState;
    std::map<juce::String, float> parameters;
    int blockSize = 512;
};

/** One file's way through the plug-in. */
struct RenderJob
{
    juce::AudioFormatReader* input = nullptr;
    juce::String inputName;
    juce::File output;
    FileFormat outputFormat = FileFormat::wav;
    juce::String outputName;
    bool mayReplace = true;
};

/** What a finished render measured. */
struct RenderReport
{
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int latency = 0;
    LoudnessReading before, after;
};

/** Audio held in memory, read as a file would be. */
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& audio, double rate);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
};

/** One instance of the plug-in, loaded from its bundle, that renders one input after another:
    each starts from a fresh prepareToPlay at the input's rate and channel count. Renders run on
    any thread: what the plug-in must be told on the message thread is handed to it. */
class Renderer
{
public:
    /** Loads the bundle and applies the settings; throws FileError if the bundle does not load
        or a parameter does not exist. Call it on the message thread. */
    Renderer (const juce::File& bundle, const RenderSettings& settings);
    ~Renderer();

    /** Streams the job's input through the plug-in into its output, as a DAW's bounce does: the
        reported latency is compensated, so the output lines up with the input and has its
        length. progress goes from 0 to 1; once cancelled is set, the render stops. Throws
        FileError on any failure, leaving the output as it was. */
    RenderReport render (const RenderJob& job, std::atomic<float>& progress, const std::atomic<bool>& cancelled);

    /** Renders audio held in memory in the same way, and returns what came out. Throws
        FileError if the plug-in does not take its channel count. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate);

    juce::String getPluginName() const { return plugin->getName(); }

private:
    using Sink = std::function<void (const juce::AudioBuffer<float>& block)>;

    void prepareFor (RenderReport& report);
    void release();
    void stream (juce::AudioFormatReader& input, const juce::String& inputName, RenderReport& report, const Sink& toInput, const Sink& toOutput, std::atomic<float>& progress, const std::atomic<bool>& cancelled);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int blockSize;
};

/** Runs fn on the message thread and waits for it, passing on what it throws; on the message
    thread itself it runs at once. */
void callOnMessageThread (const std::function<void()>& fn);
} // namespace host
