#pragma once

#include "AudioFiles.h"
#include "Loudness.h"
#include "PresetFile.h"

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
    std::optional<HostedPreset> preset;
    juce::String presetName; // as the messages show it
    std::map<juce::String, float> parameters;
    int blockSize = 512;
};

/** Gains around the plug-in that level a set of takes, as an editor's clip gain and a loudness
    normaliser do; the plug-in's own sound is not changed. */
struct Levelling
{
    /** Integrated loudness every input is brought to by a gain before the plug-in. */
    std::optional<double> inputLufs;

    /** Integrated loudness every output is brought to by a gain after the plug-in... */
    std::optional<double> targetLufs;

    /** ...unless that would put its true peak above this ceiling, in dBTP: the gain then stops
        at the ceiling. */
    double maxTruePeakDb = -1.0;
};

/** One file's way through the plug-in. */
struct RenderJob
{
    AudioInput* input = nullptr;
    juce::String inputName;
    juce::File output;
    Encoding outputEncoding;
    juce::String outputName;
    bool mayReplace = false;
    bool makeFolder = false; // the output's folder, and those above it, made when it is written
    Levelling levelling;
};

/** What a finished render did and measured. */
struct RenderReport
{
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int latency = 0;
    Encoding encoding;
    LoudnessReading before, after;
    double stagingGainDb = 0.0, finalGainDb = 0.0;

    /** How far the output ends below the loudness target, when the true-peak ceiling stopped it. */
    std::optional<double> belowTargetLu;

    /** Why the levelling asked for could not be done, when it could not: the file is written
        with no gain where there was nothing to measure. */
    std::optional<juce::String> notLevelled;

    /** True unless the file was not levelled, or ended further from its target than a listener
        would let pass (0.5 LU). */
    bool reachedTarget() const noexcept { return ! notLevelled.has_value() && belowTargetLu.value_or (0.0) <= 0.5; }

    juce::int64 clippedSamples = 0;
    double peakWrittenDb = 0.0;
};

/** Audio held in memory, read as a file would be. */
class BufferInput final : public AudioInput
{
public:
    BufferInput (const juce::AudioBuffer<float>& audio, double rate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLength() const override { return buffer.getNumSamples(); }
    void rewind() override { position = 0; }
    void read (juce::AudioBuffer<float>& destination, int count) override;

private:
    const juce::AudioBuffer<float>& buffer;
    double sampleRate;
    int position = 0;
};

/** One instance of the plug-in, loaded from its bundle, that renders one input after another:
    each pass starts from a fresh prepareToPlay at the input's rate and channel count, so the
    same input always gives the same output. Renders run on any thread: what the plug-in must be
    told on the message thread is handed to it. */
class Renderer
{
public:
    /** Loads the bundle and applies the settings; throws FileError if the bundle does not load,
        a parameter does not exist, or a value lies outside its parameter's range or off its
        steps, the preset's rows included (a row that names no parameter, or whose value is not
        plainly a number, is refused too). Call it on the message thread. */
    Renderer (const juce::File& bundle, const RenderSettings& settings);
    ~Renderer();

    /** Streams the job's input through the plug-in into its output, as a DAW's bounce does: the
        reported latency is compensated, so the output lines up with the input and has its
        length. Levelling measures the input, or the plug-in's output, in a pass of its own
        first. progress goes from 0 to 1. Throws FileError on any failure, leaving the output
        as it was. */
    RenderReport render (const RenderJob& job, std::atomic<float>& progress);

    /** Renders audio held in memory in the same way, and returns what came out. Throws
        FileError if the plug-in does not take its channel count. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate);

    juce::String getPluginName() const { return plugin->getName(); }

private:
    using Sink = std::function<void (juce::AudioBuffer<float>& block)>;

    struct Pass
    {
        float gainBefore = 1.0f;
        const Sink& toInput;
        const Sink& toOutput;
        std::function<void (float)> progress;
    };

    void prepareFor (RenderReport& report);
    void release();
    void stream (AudioInput& input, RenderReport& report, const Pass& pass);
    LoudnessReading measureOutput (AudioInput& input, RenderReport& report, float gainBefore, const std::function<void (float)>& progress);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int blockSize;
};

/** Runs fn on the message thread and waits for it, passing on what it throws; on the message
    thread itself it runs at once. */
void callOnMessageThread (const std::function<void()>& fn);
} // namespace host
