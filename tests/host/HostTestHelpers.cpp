/*
 * Stands between the tests and a hosted instance: it loads a bundle, changes its main buses, and
 * moves the four parameter values both ways as text, in the order of parameterIds, so that what
 * valuesOf returns can go straight back into setValues.
 */
#include "HostTestHelpers.h"

namespace testing_support
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize, const juce::File& bundle)
{
    juce::String error;
    auto plugin = host::loadBundle (bundle, sampleRate, blockSize, error);
    jassert (plugin != nullptr);
    return plugin;
}

bool setLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
{
    // Starts from the current layout, so that buses beyond the first input and output keep theirs.
    auto layout = plugin.getBusesLayout();
    layout.getChannelSet (true, 0) = set;
    layout.getChannelSet (false, 0) = set;
    return plugin.setBusesLayout (layout);
}

ParameterValues valuesOf (juce::AudioPluginInstance& plugin)
{
    ParameterValues values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = host::findParameter (plugin, parameterIds[i]);
        values[i] = parameter->getText (parameter->getValue(), 32).getFloatValue();
    }

    return values;
}

void setValues (juce::AudioPluginInstance& plugin, const ParameterValues& values)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = host::findParameter (plugin, parameterIds[i]);
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (values[i])));
    }
}
} // namespace testing_support
