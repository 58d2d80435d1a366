#include "PluginSlot.h"

#include "HostedPlugin.h"
#include "LevellingLibrary.h"
#include "commandline/OptionValues.h"
#include "system/MessageThread.h"

#include <cmath>

namespace host
{
namespace
{
    double readNumber (const juce::String& text)
    {
        return text.trim().getDoubleValue();
    }

    /** The value the plug-in itself makes of a real value: VST3 shows a host no steps, but the
        plug-in keeps every value within its range and on its steps, and its text shows which. */
    double legalValueNearest (juce::AudioProcessorParameter& parameter, float value)
    {
        return readNumber (parameter.getText (parameter.getValueForText (juce::String (value)), 64));
    }

    juce::String describeRange (juce::AudioProcessorParameter& parameter)
    {
        return parameter.getText (0.0f, 64).trim() + " to " + parameter.getText (1.0f, 64).trim();
    }

    /** Why the value is not one the parameter takes, or nothing when it is. */
    std::optional<juce::String> problemWithValue (juce::AudioProcessorParameter& parameter, const juce::String& id, float value)
    {
        // Anything else would be moved to a legal value silently.
        if (const auto legal = legalValueNearest (parameter, value); std::abs (legal - value) > 1.0e-4)
            return juce::String (value) + " is not a value of " + id + ", which takes " + describeRange (parameter)
                   + " (the nearest it takes is " + juce::String (legal) + ")";

        return std::nullopt;
    }

    /** Refuses a preset row that the plug-in would take as something other than it says: the
        plug-in itself reads an unknown ID as nothing and a value that is not plainly a number as
        what its first digits say, or keeps the current value. */
    void checkPresetRow (juce::AudioPluginInstance& plugin, const PresetRow& row, const juce::String& presetName)
    {
        const auto refuse = [&] (const juce::String& reason)
        { throw FileError ("cannot use preset " + presetName + ": row " + juce::String (row.number) + " (" + row.text + ") " + reason); };

        if (! row.id.has_value())
            refuse ("has no id");

        auto* parameter = findParameterByPluginId (plugin, *row.id);

        if (parameter == nullptr)
            refuse ("names no parameter of the plug-in: \"" + *row.id + "\"");

        if (! row.value.has_value())
            refuse ("has no value");

        const auto number = parseFiniteFloat (row.value->trim());

        if (! number.has_value())
            refuse ("has a value that is not a finite number: \"" + *row.value + "\"");

        if (const auto problem = problemWithValue (*parameter, *row.id, *number))
            refuse ("has a value out of range or off its steps: " + *problem);
    }

} // namespace

PluginSlot::PluginSlot (const juce::File& bundle, const RenderSettings& settings)
{
    juce::String error;
    plugin = host::loadBundle (bundle, 44100.0, settings.blockSize, error);

    if (plugin == nullptr)
        throw FileError (error);

    if (settings.preset.has_value())
    {
        for (const auto& row : settings.preset->rows)
            checkPresetRow (*plugin, row, settings.presetName);

        plugin->setStateInformation (settings.preset->state.getData(), (int) settings.preset->state.getSize());
    }

    for (const auto& [id, value] : settings.parameters)
    {
        auto* parameter = host::findParameter (*plugin, id);

        if (parameter == nullptr)
            throw FileError ("the plug-in has no parameter \"" + id + "\"");

        if (const auto problem = problemWithValue (*parameter, id, value))
            throw FileError ("--param " + id + "=" + juce::String (value) + ": " + *problem);

        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }
}

PluginSlot::~PluginSlot()
{
    // Nothing may leave a destructor: what the plug-in throws as it goes is dropped, and one that
    // could not be released on the message thread is released here.
    try
    {
        messageThread::call ([this]
                             { plugin.reset(); });
    }
    catch (...)
    {
    }
}

// The plug-in sets its latency as it is prepared; the hosting hears of it only through the
// message loop, so the plug-in itself is asked.
int PluginSlot::prepare (double sampleRate, int channels, int blockSize)
{
    auto latency = 0;

    messageThread::call ([&]
                         {
        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);

        if (! plugin->setBusesLayout (layout))
            throw FileError ("the plug-in does not accept " + juce::String (channels) + " channels");

        plugin->prepareToPlay (sampleRate, blockSize);
        latency = latencyReportedByComponent (*plugin).value_or (plugin->getLatencySamples()); });

    return latency;
}

void PluginSlot::process (juce::AudioBuffer<float>& block)
{
    plugin->processBlock (block, midi);
}

void PluginSlot::release()
{
    messageThread::call ([this]
                         { plugin->releaseResources(); });
}
} // namespace host
