#pragma once

#include "HostedPlugin.h"
#include "TestSupport.h"

namespace testing_support
{
/** Loads the built plug-in bundle through JUCE's hosting, as a DAW does; null if it fails. The
    VST3 bundle unless another (the LV2 one) is named. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 44100.0, int blockSize = 512, const juce::File& bundle = juce::File (VOLMIRA_VST3_BUNDLE));

/** Sets the hosted instance's input and output bus to the same channel layout; false if it
    refuses. */
bool setLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set);

/** The real values of a hosted instance's four parameters, read from their value text. */
ParameterValues valuesOf (juce::AudioPluginInstance& plugin);

/** Sets a hosted instance's four parameters to real values through their text conversion, as a
    host's text entry does. */
void setValues (juce::AudioPluginInstance& plugin, const ParameterValues& values);
} // namespace testing_support
