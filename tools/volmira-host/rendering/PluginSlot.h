#pragma once

#include "PresetFile.h"
#include "ProcessorSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

/** One instance of the plug-in, loaded from its bundle as a DAW loads it, that the levelling
    renders through. What the plug-in must be told on the message thread (its bus layout, its
    preparation and release) is handed there; its audio runs on the thread that renders. */
class PluginSlot final : public levelling::ProcessorSlot
{
public:
    /** Loads the bundle and applies the settings; throws FileError if the bundle does not load,
        a parameter does not exist, or a value lies outside its parameter's range or off its
        steps, the preset's rows included (a row that names no parameter, or whose value is not
        plainly a number, is refused too). Call it on the message thread. */
    PluginSlot (const juce::File& bundle, const RenderSettings& settings);
    ~PluginSlot() override;

    int prepare (double sampleRate, int channels, int blockSize) override;
    void process (juce::AudioBuffer<float>& block) override;
    void release() override;

    juce::String getPluginName() const { return plugin->getName(); }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MidiBuffer midi;
};
} // namespace host
