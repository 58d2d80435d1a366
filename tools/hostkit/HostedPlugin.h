#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace volmira
{
/** A hosted plug-in's parameter found by the plug-in's string parameter ID or by the numeric ID
    that a VST3 host sees (JUCE plug-ins derive the latter from the former); null if none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

/** Prepares a hosted plug-in and lets the latency it reports arrive: VST3 plug-ins announce a
    changed latency through the host's message loop. */
void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);
} // namespace volmira
