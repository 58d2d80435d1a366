#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace host
{
/** One element under a preset's root, as the plug-in's state restore reads it: a parameter's ID
    and its value's text, where the element has them. */
struct PresetRow
{
    int number = 0; // from 1, in the file's order
    std::optional<juce::String> id, value;
    juce::String text; // the element as XML, to show in messages
};

/** A preset read for a hosted plug-in. */
struct HostedPreset
{
    juce::MemoryBlock state; // what a host hands to setStateInformation
    std::vector<PresetRow> rows;
};

/** A ".preset" file as the state a host hands to the hosted plug-in's setStateInformation, with
    its rows, or nothing and the reason in error. The file is read and judged by the plug-in's own
    gate for outside XML, as its preset panel reads one: only a regular file small enough to travel
    in a state blob, whose XML is bounded and parses, with a "Parameters" root in any letter case
    and no value that reads as NaN. The plug-in then applies it through its own state restore: the
    parameters the file lists take its values and the others keep theirs. */
std::optional<HostedPreset> readPresetForHost (const juce::File& file, juce::String& error);
} // namespace host
