#pragma once

#include "GuiTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "editor/OVPresetPanel.h"
#include "presets/OVPresetLibrary.h"

#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace presettest
{
using testing_support::ParameterValues;

// In the order of testing_support::parameterIds: look-ahead, sensitivity, input gain, volume.
inline constexpr ParameterValues baseline { 7.0f, 3.0f, -9.0f, 4.0f };

/** A file in the preset folder that is not a small preset: how to make it at a path, and, for a
    file whose reader can block (a FIFO), how to release a reader stuck on it. */
struct HostileFileCase
{
    const char* description;
    std::function<bool (const juce::File&)> create;
    std::function<void (const juce::File&)> releaseReader = {};
};

/** Loads the user preset file on a thread of its own and tells whether that returned within a
    few seconds, so that a load that blocks fails the test instead of hanging it. A stuck load is
    then released by the case's releaseReader if it has one; one that cannot be released (reading
    a device that never ends) ends the test program. */
inline ::testing::AssertionResult loadReturnsPromptly (OVPresetLibrary& library, const juce::File& file, const std::function<void (const juce::File&)>& releaseReader)
{
    std::packaged_task<void()> load ([&library, &file]
                                     { library.load (file.getFileNameWithoutExtension(), false); });
    auto finished = load.get_future();
    std::thread loader (std::move (load));

    constexpr auto patience = std::chrono::seconds (5);

    if (finished.wait_for (patience) == std::future_status::ready)
    {
        loader.join();
        return ::testing::AssertionSuccess();
    }

    if (releaseReader)
        releaseReader (file);

    if (finished.wait_for (patience) != std::future_status::ready)
    {
        ADD_FAILURE() << file.getFileName() << ": the load never returned";
        std::_Exit (EXIT_FAILURE);
    }

    loader.join();
    return ::testing::AssertionFailure() << file.getFileName() << ": the load blocked until its reader was released";
}

/** What a host hears of the parameters, one line per parameter: "(" where a change gesture
    began, "=" for each value set, ")" where the gesture ended. */
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { lineOf (index) += '('; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { lineOf (index) += ')'; }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { lineOf (index) += '='; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, std::string> lines;

private:
    std::string& lineOf (int index) { return lines[index]; }
};

/** Names that this system's files would read as something else than a plain file name in the
    preset folder (PresetSystemFileTestsPosix.cpp or ...Windows.cpp). */
extern const juce::StringArray systemUnsafePresetNames;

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

    /** The hostile file as the only preset ("Hostile") changes nothing and returns at once, loaded
        by the library or clicked on the panel. */
    void expectHostileFileChangesNothing (const HostileFileCase& hostile)
    {
        SCOPED_TRACE (hostile.description);
        presetDir.deleteRecursively();
        presetDir.createDirectory();
        const auto file = presetDir.getChildFile ("Hostile.preset");
        ASSERT_TRUE (hostile.create (file));
        panel.refresh();
        const auto row = rowNames().indexOf ("Hostile");
        ASSERT_EQ (row, 2);

        OVPresetLibrary library { processor.apvts, presetDir, {} };
        setValues (baseline);
        ASSERT_TRUE (loadReturnsPromptly (library, file, hostile.releaseReader));
        expectValues (baseline);

        // Known now to return, the same load runs from a click on its row.
        clickRow (row);
        expectValues (baseline);
        EXPECT_EQ (panel.getSelectedRow(), row);
    }

    // A temporary home too, so that a name starting with "~" cannot reach the real one.
    guitest::ScopedTemporaryHome home;
    // Where the default folder lies under the temporary home, on every system.
    const juce::File presetDir = home.temp.folder.getChildFile ("Audio/Presets/Quillory/Volmira");
    VolmiraProcessor processor;
    OVPresetPanel panel;
};
} // namespace presettest
