/*
 * Copies the live processor's parameter values into settings, and builds separate processors from
 * such settings. The constructor loads the preset before it sets the single parameters, so a
 * parameter found in both ends at its single value. prepare() then fixes the layout and rate for
 * the blocks given to process(). A parameter ID the processor lacks, or a layout it refuses, is
 * thrown as levelling::FileError.
 */
#include "standalone/levelling/OVProcessorSlot.h"

#include "PluginProcessor.h"
#include "params/OVParameterTable.h"
#include "presets/OVPresetLibrary.h"

#include "audiofiles/FileError.h"

namespace
{
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);

    if (parameter == nullptr)
        throw levelling::FileError ("the plug-in has no parameter \"" + id + "\"");

    return *parameter;
}
} // namespace

OVRenderSettings OVRenderSettings::fromProcessor (juce::AudioProcessor& processor)
{
    OVRenderSettings settings;
    auto& state = dynamic_cast<VolmiraProcessor&> (processor).apvts;

    // The raw values are real ones, not 0 to 1, as the constructor expects them. presetFile stays
    // empty, so a slot built from these settings loads no preset.
    for (const auto& parameter : ov::params::all)
        settings.parameters[parameter.id] = state.getRawParameterValue (parameter.id)->load();

    return settings;
}

OVProcessorSlot::OVProcessorSlot (const OVRenderSettings& settings)
    : processor (std::make_unique<VolmiraProcessor>())
{
    auto& state = dynamic_cast<VolmiraProcessor&> (*processor).apvts;

    // As a host first meets a plug-in: stereo, prepared at a rate of its own, then set up.
    processor->setRateAndBufferSizeDetails (44100.0, settings.blockSize);
    processor->prepareToPlay (44100.0, settings.blockSize);

    // The preset panel's own reading of the file, as the command line's --preset reads it.
    if (settings.presetFile != juce::File())
    {
        OVPresetLibrary library (state, settings.presetFile.getParentDirectory(), {});
        library.load (settings.presetFile.getFileNameWithoutExtension(), false);
    }

    for (const auto& [id, value] : settings.parameters)
    {
        auto& parameter = parameterOf (state, id);
        // The host's side of a parameter runs from 0 to 1: in a linear range of -60 to 0, a value
        // of -15 is set as 0.75.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
}

OVProcessorSlot::~OVProcessorSlot() = default;

int OVProcessorSlot::prepare (double sampleRate, int channels, int blockSize)
{
    auto layout = processor->getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);

    if (! processor->setBusesLayout (layout))
        throw levelling::FileError ("the plug-in does not accept " + juce::String (channels) + " channels");

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    // Read after prepareToPlay(), since a processor may work out its latency there from the rate.
    return processor->getLatencySamples();
}

void OVProcessorSlot::process (juce::AudioBuffer<float>& block)
{
    processor->processBlock (block, midi);
}

void OVProcessorSlot::release()
{
    processor->releaseResources();
}
