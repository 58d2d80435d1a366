/*
 * Lists the factory presets' names from the table and finds a preset's compiled-in file by name,
 * going through the table first and then the embedded resources.
 */
#include "presets/OVFactoryPresets.h"

#include "FactoryPresetData.h"
#include "presets/OVFactoryPresetTable.h"

namespace ov::factory
{
juce::StringArray names()
{
    juce::StringArray result;

    for (const auto& preset : presets)
        result.add (preset.name);

    return result;
}

std::optional<juce::MemoryBlock> embeddedFile (const juce::String& name)
{
    if (! names().contains (name))
        return std::nullopt;

    const auto fileName = name + ".vstpreset";

    // The search goes by original file name, since resource names are C++ identifiers and cannot
    // hold the spaces in a preset's name. Both lists share one index.
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        if (fileName != FactoryPresetData::originalFilenames[i])
            continue;

        auto size = 0;
        const auto* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);

        // The block holds its own copy of the embedded bytes.
        if (data != nullptr)
            return juce::MemoryBlock (data, (size_t) size);
    }

    return std::nullopt;
}
} // namespace ov::factory
