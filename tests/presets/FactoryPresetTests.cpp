// The factory presets as the plug-in carries them: the table, the VST3 preset files the build
// writes from it, and the panel that lists and loads them on an account with nothing installed.

#include "PresetsFixture.h"
#include "editor/EditorFixture.h"
#include "presets/OVFactoryPresetTable.h"
#include "presets/OVFactoryPresets.h"

#include <cstring>
#include <regex>
#include <set>

namespace
{
using presettest::GestureRecorder;
using testing_support::ParameterValues;

/** A preset's values in the order of testing_support::parameterIds. */
ParameterValues valuesOf (const ov::factory::Preset& preset)
{
    return { preset.lookahead, preset.sensitivity, preset.inputGain, preset.outputVolume };
}

/** The chunks of a VST3 preset file as its chunk list gives them, read from its bytes. */
struct Vst3PresetLayout
{
    struct Chunk
    {
        std::string id;
        juce::int64 offset = 0, size = 0;
    };

    juce::String header, classId;
    int version = 0;
    juce::int64 listOffset = 0;
    std::vector<Chunk> chunks;
    juce::int64 listEnd = 0;
};

std::optional<Vst3PresetLayout> readLayout (const juce::MemoryBlock& file)
{
    constexpr size_t headerBytes = 48, entryBytes = 20;
    const auto* bytes = static_cast<const char*> (file.getData());

    if (file.getSize() < headerBytes)
        return std::nullopt;

    Vst3PresetLayout layout;
    layout.header = juce::String (bytes, 4);
    layout.version = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    layout.classId = juce::String (bytes + 8, 32);
    layout.listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    if (layout.listOffset < (juce::int64) headerBytes || (size_t) layout.listOffset + 8 > file.getSize())
        return std::nullopt;

    const auto* list = bytes + layout.listOffset;
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (list + 4);

    if (std::string (list, 4) != "List" || (size_t) layout.listOffset + 8 + count * entryBytes > file.getSize())
        return std::nullopt;

    for (size_t i = 0; i < count; ++i)
    {
        const auto* entry = list + 8 + i * entryBytes;
        layout.chunks.push_back ({ std::string (entry, 4), (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4), (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12) });
    }

    layout.listEnd = layout.listOffset + 8 + (juce::int64) (count * entryBytes);
    return layout;
}

bool isOnItsSteps (const ov::params::Parameter& parameter, float value)
{
    const auto steps = (value - parameter.minimum) / parameter.step;
    return value >= parameter.minimum && value <= parameter.maximum && std::abs (steps - std::round (steps)) < 1.0e-4f;
}

TEST (PresetsFactoryTable, TenToTwelveNamedPresetsWhoseValuesThePluginKeeps)
{
    EXPECT_GE (ov::factory::presets.size(), 10u);
    EXPECT_LE (ov::factory::presets.size(), 12u);
    std::set<juce::String> names;

    for (const auto& preset : ov::factory::presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase()).second) << "two presets of one name";
        const auto values = valuesOf (preset);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE (isOnItsSteps (ov::params::all[i], values[i])) << ov::params::all[i].id << " = " << values[i];
    }
}

// Each file is what a host saves of the plug-in set to the preset's values: the "VST3" header with
// the processor's class ID, the component chunk first, holding the very state blob the plug-in
// itself writes, and the chunk list at the end.
TEST (PresetsFactoryFile, HoldsTheStateThePluginSavesWithThePresetsValues)
{
    VolmiraProcessor processor;

    for (const auto& preset : ov::factory::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = ov::factory::embeddedFile (preset.name);
        ASSERT_TRUE (file.has_value());
        const auto layout = readLayout (*file);
        ASSERT_TRUE (layout.has_value());

        EXPECT_EQ (layout->header, "VST3");
        EXPECT_EQ (layout->version, 1);
        EXPECT_EQ (layout->classId, VOLMIRA_VST3_CLASS_ID);
        ASSERT_EQ (layout->chunks.size(), 1u);
        EXPECT_EQ (layout->chunks[0].id, "Comp");
        EXPECT_EQ (layout->chunks[0].offset, 48);
        EXPECT_EQ (layout->chunks[0].offset + layout->chunks[0].size, layout->listOffset);
        EXPECT_EQ (layout->listEnd, (juce::int64) file->getSize());

        // A fresh instance set to the values, as the state that a host would save of it.
        VolmiraProcessor fresh;
        testing_support::setValues (fresh, valuesOf (preset));
        juce::MemoryBlock saved;
        fresh.getStateInformation (saved);
        EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (file->getData()) + layout->chunks[0].offset, (size_t) layout->chunks[0].size), saved);
    }
}

TEST (PresetsFactoryFile, OnlyTheTablesNamesHaveAnEmbeddedFile)
{
    for (const auto& preset : ov::factory::presets)
        EXPECT_TRUE (ov::factory::embeddedFile (preset.name).has_value()) << preset.name;

    const juce::String first (ov::factory::presets[0].name);

    for (const auto& name : { first.toLowerCase(), first + ".vstpreset", first + " ", juce::String(), juce::String ("../" + first) })
        EXPECT_FALSE (ov::factory::embeddedFile (name).has_value()) << name;
}

using PresetsFactoryEditor = guitest::EditorFixture;

// On an account with nothing in the preset folder, the editor's panel lists the factory presets
// in the table's order, and a click on each sets its values as the library's factory branch does:
// each changed parameter in one gesture of its own, which the host hears. Nothing is written.
TEST_F (PresetsFactoryEditor, ListsAndLoadsTheFactoryPresetsWithNothingInstalled)
{
    ASSERT_FALSE (home.presetFolder().exists());
    guitest::click (button ("PRESETS"));

    juce::StringArray expected ("FACTORY");

    for (const auto& preset : ov::factory::presets)
        expected.add (preset.name);

    expected.add ("USER");

    juce::StringArray rows;

    for (const auto& entry : panel().getEntries())
        rows.add (entry.name);

    ASSERT_EQ (rows, expected);

    // Off every preset's values, so that each load changes every parameter.
    const ParameterValues baseline { 7.0f, 9.0f, -12.5f, 6.0f };
    const std::regex oneGestureWithAChange (R"(\(=+\))");

    for (int row = 1; row <= (int) ov::factory::presets.size(); ++row)
    {
        const auto& preset = ov::factory::presets[(size_t) row - 1];
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (panel().getEntries()[row].isFactory);
        testing_support::setValues (processor, baseline);

        GestureRecorder host;
        processor.addListener (&host);
        panel().listBoxItemClicked (row, guitest::makeMouseEvent (panel(), {}));
        processor.removeListener (&host);

        const auto values = testing_support::valuesOf (processor);
        const auto wanted = valuesOf (preset);

        for (size_t i = 0; i < values.size(); ++i)
        {
            EXPECT_FLOAT_EQ (values[i], wanted[i]) << testing_support::parameterIds[i];
            const auto index = processor.apvts.getParameter (testing_support::parameterIds[i])->getParameterIndex();
            EXPECT_TRUE (std::regex_match (host.lines[index], oneGestureWithAChange)) << testing_support::parameterIds[i] << ": " << host.lines[index];
        }

        EXPECT_EQ (panel().getSelectedRow(), row);
    }

    EXPECT_FALSE (home.presetFolder().exists());

    for (const auto& pattern : { "*.vstpreset", "*.preset" })
        EXPECT_TRUE (home.temp.folder.findChildFiles (juce::File::findFiles, true, pattern, juce::File::FollowSymlinks::no).isEmpty()) << pattern;

    EXPECT_EQ (processor.getNumPrograms(), 1);
}

using PresetsFactoryLibrary = presettest::PresetsFixture;

// A VST3 preset file in the preset folder under a factory preset's name (one a host saved there)
// is what that row loads; something that is not a regular file there changes nothing, as for any
// factory row; a folder without it falls back to the plug-in's own copy.
TEST_F (PresetsFactoryLibrary, AFileOfTheSameNameInTheFolderIsReadInsteadOfTheOwnCopy)
{
    const auto& first = ov::factory::presets[0];
    const auto& second = ov::factory::presets[1];
    OVPresetLibrary library { processor.apvts, presetDir, ov::factory::names() };

    presetDir.createDirectory();
    const char* const otherXml = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="lookahead" value="6.5"/></Parameters>)";
    const auto other = testing_support::makeStateBlob (otherXml, std::strlen (otherXml));
    ASSERT_TRUE (presetDir.getChildFile (juce::String (first.name) + ".vstpreset").replaceWithData (other.getData(), other.getSize()));
    ASSERT_TRUE (presetDir.getChildFile (juce::String (second.name) + ".vstpreset").createDirectory());

    setValues (presettest::baseline);
    library.load (first.name, true);
    expectValues ({ 6.5f, presettest::baseline[1], presettest::baseline[2], presettest::baseline[3] });

    setValues (presettest::baseline);
    library.load (second.name, true);
    expectValues (presettest::baseline);

    // The same names as user presets are the folder's own business: nothing of the factory's.
    library.load (ov::factory::presets[2].name, false);
    expectValues (presettest::baseline);

    library.load (ov::factory::presets[2].name, true);
    expectValues (valuesOf (ov::factory::presets[2]));
}
} // namespace
