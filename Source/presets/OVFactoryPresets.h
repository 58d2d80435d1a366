#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The factory presets as the plug-in carries them: the VST3 preset files that the build writes
    from the table in OVFactoryPresetTable.h, compiled in, so that they are there with nothing
    installed. */
namespace ov::factory
{
/** The names, in the table's order: what the preset panel lists under "FACTORY". */
juce::StringArray names();

/** The named preset's VST3 preset file, or nothing for a name that is not a factory preset's. */
std::optional<juce::MemoryBlock> embeddedFile (const juce::String& name);
} // namespace ov::factory
