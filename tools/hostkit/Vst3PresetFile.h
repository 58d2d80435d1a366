#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
/** What a VST3 host finds in a VST3 preset file (".vstpreset"), read by the VST3 SDK's own
    preset-file code as hosts read one: the class ID of the processor it is for, in the SDK's
    text form, and the component state that the host hands that processor. */
struct Vst3PresetContents
{
    juce::String classId;
    juce::MemoryBlock componentState;
};

/** The file's contents, or nothing and the reason in error: not a VST3 preset file (no "VST3"
    header, no chunk list), or no component state within the file. */
std::optional<Vst3PresetContents> readVst3PresetFile (const juce::MemoryBlock& file, juce::String& error);

/** The class ID of Volmira's processor, as a VST3 preset file names it. */
juce::String volmiraVst3ClassId();
} // namespace host
