#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace host
{
/** Loads a VST3 bundle, or Volmira's LV2 bundle, through JUCE's hosting, as a DAW does: the
    plug-in's first type, ready to be prepared at the given rate and block size. Null, with the
    reason in error, when the bundle is missing, holds no plug-in or the plug-in could not be
    created. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

/** A hosted plug-in's parameter found by the plug-in's string parameter ID, by the numeric ID
    that a VST3 host sees (JUCE plug-ins derive it from the former) or by the LV2 parameter
    URI that JUCE's LV2 hosting names it after; null if none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

/** A hosted plug-in's parameter found by the plug-in's own string parameter ID alone, as its
    saved state and presets name it; null if none. */
juce::AudioProcessorParameter* findParameterByPluginId (juce::AudioPluginInstance& plugin, const juce::String& id);

/** The latency a VST3 plug-in reports now, asked of the plug-in itself rather than of what the
    hosting has heard of it; nothing for another kind of plug-in. */
std::optional<int> latencyReportedByComponent (juce::AudioPluginInstance& plugin);

/** Prepares a hosted plug-in and lets the latency it reports arrive: VST3 plug-ins announce a
    changed latency through the host's message loop, which runs until the hosting has heard what
    the plug-in reports; an LV2 plug-in is given a short while. */
void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);
} // namespace host
