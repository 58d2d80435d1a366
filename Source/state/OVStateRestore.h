#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace ov
{
/** The parameter tree that a state blob restores, or nothing when the blob changes nothing: it
    is malformed, its root is foreign, or the state it makes could not be read back once saved.
    Values given as text become numbers once, here; a value that reads as NaN counts as not
    given. A parameter that the blob does not give keeps its current value, in a child appended
    in ID order, where the parameter state on its own would reset it to its default. */
std::optional<juce::ValueTree> stateToRestore (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& current);
} // namespace ov
