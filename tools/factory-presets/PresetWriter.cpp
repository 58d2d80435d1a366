// The build's factory preset writer, run on the build machine whatever the build is for: from the
// table of factory presets, a VST3 preset file for each, and their LV2 presets for the LV2
// bundle's metadata.
//
//   volmira-preset-writer OUT_DIR LV2_URI MANUFACTURER_CODE PLUGIN_CODE NAME...
//
// writes into OUT_DIR
//   NAME.vstpreset          for each preset: the VST3 preset file, whose component state is the
//                           plug-in's state blob with the preset's values
//   manifest-presets.ttl    the LV2 presets, each holding the same blob as JUCE's LV2 wrapper
//                           keeps a plug-in's state, to be appended to the LV2 bundle's manifest.
//                           They are in the manifest itself, as JUCE's own preset is: a host reads
//                           it when it looks for plug-ins, and has the presets without another file.
// The NAMEs are the build's reading of the table; they must be the table's names, in its order.

#include "Vst3PresetFile.h"
#include "params/OVParameterTable.h"
#include "presets/OVFactoryPresetTable.h"
#include "state/OVStateBlob.h"

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace
{
// JUCE's VST3 wrapper names its processor's class by these two words and the plug-in's
// manufacturer and plug-in codes (JuceVST3Component, with JUCE_VST3_CAN_REPLACE_VST2 off).
constexpr std::uint32_t juceComponentWord0 = 0xABCDEF01;
constexpr std::uint32_t juceComponentWord1 = 0x9182FAEB;

// The key under which JUCE's LV2 wrapper stores a plug-in's state: the plug-in's URI, a colon,
// "StateString"; the value is the state blob in JUCE's own base64 form.
const char* const lv2StateKey = ":StateString";

int fail (const juce::String& message)
{
    std::cerr << "volmira-preset-writer: " << message << "\n";
    return 1;
}

/** A four-character code as JUCE packs it into a number, the first character highest. */
std::optional<std::uint32_t> fourCharacterCode (const juce::String& code)
{
    if (code.length() != 4 || ! code.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return std::nullopt;

    std::uint32_t packed = 0;

    for (auto character : code)
        packed = (packed << 8) | (std::uint32_t) character;

    return packed;
}

/** Letters, digits, spaces and hyphens only: a file name on every system, a Turtle string
    without escapes. */
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name.trim() == name
           && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -");
}

/** The last part of a preset's LV2 URI: its name in lower case, spaces as hyphens. */
juce::String uriSlug (const juce::String& name)
{
    return name.toLowerCase().replaceCharacter (' ', '-');
}

/** The state blob that the plug-in itself saves with the preset's values: its parameter tree
    as a fresh instance holds it, the children sorted by ID, each value a double. */
juce::MemoryBlock stateBlobFor (const ov::factory::Preset& preset)
{
    const std::pair<const char*, float> values[] {
        { ov::params::inputGain.id, preset.inputGain },
        { ov::params::lookahead.id, preset.lookahead },
        { ov::params::outputVolume.id, preset.outputVolume },
        { ov::params::sensitivity.id, preset.sensitivity },
    };

    juce::ValueTree state ("Parameters");

    for (const auto& [id, value] : values)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double) value, nullptr);
        state.appendChild (child, nullptr);
    }

    return ov::stateBlob::write (*state.createXml());
}

bool writeFile (const juce::File& file, const void* data, size_t size)
{
    if (file.replaceWithData (data, size))
        return true;

    std::cerr << "volmira-preset-writer: cannot write " << file.getFullPathName() << "\n";
    return false;
}

bool writeText (const juce::File& file, const juce::String& text)
{
    return writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 5)
        return fail ("usage: volmira-preset-writer OUT_DIR LV2_URI MANUFACTURER_CODE PLUGIN_CODE NAME...");

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    const juce::String pluginUri (argv[2]);
    const auto manufacturer = fourCharacterCode (argv[3]);
    const auto plugin = fourCharacterCode (argv[4]);

    if (! manufacturer.has_value() || ! plugin.has_value())
        return fail ("the manufacturer and plug-in codes are four letters or digits each");

    juce::StringArray expected;

    for (int i = 5; i < argc; ++i)
        expected.add (argv[i]);

    juce::StringArray names;

    for (const auto& preset : ov::factory::presets)
        names.add (preset.name);

    if (names != expected)
        return fail ("the build expects the presets \"" + expected.joinIntoString ("\", \"") + "\", the table holds \""
                     + names.joinIntoString ("\", \"") + "\"");

    if (! folder.createDirectory())
        return fail ("cannot make " + folder.getFullPathName());

    const std::array<std::uint32_t, 4> classId { juceComponentWord0, juceComponentWord1, *manufacturer, *plugin };
    // The property that holds the state, JUCE's, is said to be one, so that the metadata names
    // nothing it does not describe. The manifest that this is appended to declares the other
    // prefixes.
    auto lv2Presets = juce::String ("\n@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n<") + pluginUri + lv2StateKey
                      + ">\n\ta rdf:Property ;\n\trdfs:label \"the plug-in's state\" .\n";

    for (const auto& preset : ov::factory::presets)
    {
        const juce::String name (preset.name);

        if (! isPlainName (name))
            return fail ("the preset name \"" + name + "\" has characters other than letters, digits, spaces and hyphens");

        const auto blob = stateBlobFor (preset);
        const auto file = presetwriter::makeVst3PresetFile (blob.getData(), blob.getSize(), classId);

        if (file.empty())
            return fail ("the VST3 SDK writes no preset file for \"" + name + "\"");

        if (! writeFile (folder.getChildFile (name + ".vstpreset"), file.data(), file.size()))
            return 1;

        lv2Presets << "\n<" << pluginUri << "/presets/" << uriSlug (name) << ">\n"
                   << "\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri << "> ;\n"
                   << "\trdfs:label \"" << name << "\" ;\n"
                   << "\tstate:state [\n\t\t<" << pluginUri << lv2StateKey << "> \"" << blob.toBase64Encoding() << "\" ;\n\t] .\n";
    }

    return writeText (folder.getChildFile ("manifest-presets.ttl"), lv2Presets) ? 0 : 1;
}
