#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace host
{
/** A ".preset" file as the state a host hands to the hosted plug-in's setStateInformation, or
    nothing and the reason in error. The file is read and judged by the plug-in's own gate for
    outside XML, as its preset panel reads one: only a regular file small enough to travel in a
    state blob, whose XML is bounded and parses, with a "Parameters" root in any letter case and
    no value that reads as NaN. The plug-in then applies it through its own state restore: the
    parameters the file lists take its values and the others keep theirs. */
std::optional<juce::MemoryBlock> readPresetAsHostedState (const juce::File& file, juce::String& error);
} // namespace host
