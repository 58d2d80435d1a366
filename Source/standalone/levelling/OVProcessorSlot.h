#pragma once

#include "ProcessorSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** The settings a batch levels with: a preset from the library first, then single parameters by
    their IDs and real values, as the command line's --preset and --param apply them. */
struct OVRenderSettings
{
    juce::File presetFile; // none for no preset
    std::map<juce::String, float> parameters;
    int blockSize = 512;

    /** The live processor's four parameters, by value. */
    static OVRenderSettings fromProcessor (juce::AudioProcessor& processor);
};

/** The plug-in's own processor, run directly (no plug-in hosting), that the levelling library
    renders a batch's files through: one per worker. Create and delete it on the message thread;
    prepare, process and release run on the worker, and touch no message-thread state. */
class OVProcessorSlot final : public levelling::ProcessorSlot
{
public:
    explicit OVProcessorSlot (const OVRenderSettings& settings);
    ~OVProcessorSlot() override;

    int prepare (double sampleRate, int channels, int blockSize) override;
    void process (juce::AudioBuffer<float>& block) override;
    void release() override;

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer midi;
};
