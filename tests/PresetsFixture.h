#pragma once

#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "editor/OVPresetPanel.h"
#include "PluginProcessor.h"

namespace presettest
{
using testing_support::ParameterValues;

// In the order of testing_support::parameterIds: look-ahead, sensitivity, input gain, volume.
inline constexpr ParameterValues baseline { 7.0f, 3.0f, -9.0f, 4.0f };

/** A preset panel over a processor of its own and the preset folder under a temporary HOME,
    with the steps a user takes on the panel. */
class PresetsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.init (processor.apvts, presetDir, {});
        panel.setSize (200, 180);
    }

    juce::TextEditor& nameField() { return *guitest::findChild<juce::TextEditor> (panel); }
    juce::ListBox& listBox() { return *guitest::findChild<juce::ListBox> (panel); }

    void save (const juce::String& typed)
    {
        nameField().setText (typed);
        guitest::click (*guitest::findChild<juce::TextButton> (panel, "SAVE"));
    }

    void clickRow (int row) { panel.listBoxItemClicked (row, guitest::makeMouseEvent (panel, {})); }

    juce::StringArray rowNames() const
    {
        juce::StringArray names;

        for (const auto& entry : panel.getEntries())
            names.add (entry.name);

        return names;
    }

    void writePreset (const juce::String& fileName, const juce::String& content)
    {
        presetDir.createDirectory();
        ASSERT_TRUE (presetDir.getChildFile (fileName).replaceWithText (content));
    }

    /** The baseline values, and the given text as the only preset ("Case") in the listed folder. */
    void setUpLoadCase (const juce::String& content)
    {
        setValues (baseline);
        presetDir.deleteRecursively();
        writePreset ("Case.preset", content);
        panel.refresh();
    }

    void setValues (const ParameterValues& values) { testing_support::setValues (processor, values); }

    void expectValues (const ParameterValues& expected)
    {
        const auto values = testing_support::valuesOf (processor);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_FLOAT_EQ (values[i], expected[i]) << testing_support::parameterIds[i];
    }

    /** Every file below the temporary folder, with its path relative to it. */
    juce::StringArray allFiles() const
    {
        juce::StringArray paths;

        for (const auto& file : home.temp.folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (home.temp.folder));

        paths.sort (false);
        return paths;
    }

    // A temporary home too, so that a name starting with "~" cannot reach the real one.
    guitest::ScopedTemporaryHome home;
    const juce::File presetDir = home.presetFolder();
    VolmiraProcessor processor;
    OVPresetPanel panel;
};
} // namespace presettest
