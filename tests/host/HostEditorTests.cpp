#include "GuiTestHelpers.h"
#include "HostTestHelpers.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "editor/OVEditorLayout.h"
#include "editor/OVPalette.h"
#include "presets/OVFactoryPresetTable.h"

namespace
{
juce::Point<int> presetsButtonCentre() { return *host::editorButtonCentre ("PRESETS"); }

/** Runs the message loop until the host's editor has the width, or for half a minute at most. */
bool waitForWidth (const juce::Component& editor, int width)
{
    for (int i = 0; i < 3000 && editor.getWidth() != width; ++i)
        host::HostedEditorWindow::pumpMessages (10);

    return editor.getWidth() == width;
}

/** A hosted bundle under a temporary HOME, for tests that open its editor on the X display. */
class HostEditor : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the plug-in loads with the
    // display and temporary home in place and goes before either.
    const host::DisplaySession display;
    guitest::ScopedTemporaryHome home;
    const std::unique_ptr<juce::AudioPluginInstance> plugin = testing_support::loadBundle();
};

TEST_F (HostEditor, WindowFollowsThePresetsButton)
{
    ASSERT_NE (plugin, nullptr);

    host::HostedEditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    auto& editor = *window.getEditor();
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 180);

    const auto closed = window.capture();
    ASSERT_TRUE (closed.isValid());
    EXPECT_TRUE (guitest::coloursMatch (closed.getPixelAt (300, 2), juce::Colour (0xff1c1c20), 0));

    ASSERT_TRUE (window.click (presetsButtonCentre()));
    EXPECT_EQ (editor.getWidth(), 760);
    EXPECT_EQ (editor.getHeight(), 180);

    // The plug-in's own window shows the panel: its left border line and its background.
    const auto open = window.capture();
    ASSERT_EQ (open.getWidth(), 760);
    // Closed, the editor covers columns 0 to 559, so x = 560 is the first column of the 200 pixels
    // gained.
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (560, 100), ov::BORDER, 0));
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (564, 3), juce::Colour (0xff1e1e21), 0));

    ASSERT_TRUE (window.click (presetsButtonCentre()));
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 180);
}

// A DAW on a screen at 200 % gives the plug-in's view a content scale of 2, through the VST3
// interface for it; the plug-in's window then fills twice as many pixels each way.
TEST_F (HostEditor, WindowAtAHostsContentScaleOfTwoIsTwiceAsLarge)
{
    ASSERT_NE (plugin, nullptr);

    host::HostedEditorWindow window (*plugin, 2.0f);
    ASSERT_TRUE (window.isOpen());
    auto& editor = *window.getEditor();
    ASSERT_TRUE (waitForWidth (editor, 1120));
    EXPECT_EQ (editor.getHeight(), 360);

    const auto shot = window.capture();
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 1120, 360));

    // The title bar's one-pixel line, two rows at 2x, at twice its place; the frame to its left.
    for (const auto x : { 0, 600, 1119 })
    {
        EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (x, 4), ov::TITLE_BAR, 0)) << x;
        EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (x, 77), ov::TITLE_BAR, 0)) << x;
        EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (x, 78), ov::TITLE_LINE, 0)) << x;
        EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (x, 79), ov::TITLE_LINE, 0)) << x;
    }

    EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (20, 200), ov::SECTION_BG, 0));
    EXPECT_TRUE (guitest::coloursMatch (shot.getPixelAt (20, 94), ov::HDR_RED, 0));

    // The PRESETS button where twice its coordinates put it.
    ASSERT_TRUE (window.click (presetsButtonCentre() * 2));
    ASSERT_TRUE (waitForWidth (editor, 1520));
    EXPECT_EQ (editor.getHeight(), 360);
}

// With nothing in the preset folder, a user's click on the panel's first factory row sets that
// preset's values, and the host hears of each.
TEST_F (HostEditor, ClickOnAFactoryPresetRowLoadsItsValues)
{
    ASSERT_NE (plugin, nullptr);
    const testing_support::ParameterValues before { 7.0f, 9.0f, -12.5f, 6.0f };
    testing_support::setValues (*plugin, before);
    ASSERT_EQ (testing_support::valuesOf (*plugin), before);

    host::HostedEditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.click (presetsButtonCentre()));
    ASSERT_TRUE (waitForWidth (*window.getEditor(), ov::layout::openWidth));

    // The panel's list starts 8 pixels inside it, in rows of 22 pixels: the heading, then the
    // first factory preset.
    constexpr int listInset = 8, rowHeight = 22;
    const juce::Point<int> firstPreset { ov::layout::presetPanel.getX() + listInset + 40, listInset + rowHeight + rowHeight / 2 };
    ASSERT_TRUE (window.click (firstPreset));

    const auto& preset = ov::factory::presets[0];
    const testing_support::ParameterValues expected { preset.lookahead, preset.sensitivity, preset.inputGain, preset.outputVolume };

    for (int i = 0; i < 3000 && testing_support::valuesOf (*plugin) != expected; ++i)
        host::HostedEditorWindow::pumpMessages (10);

    EXPECT_EQ (testing_support::valuesOf (*plugin), expected);
}

TEST_F (HostEditor, OpeningAndClosingFiftyTimesLeavesParametersAlone)
{
    ASSERT_NE (plugin, nullptr);

    for (const auto* id : { "inputGain", "lookahead", "sensitivity", "outputVolume" })
        host::findParameter (*plugin, id)->setValueNotifyingHost (0.25f);

    const auto values = [this]
    {
        std::vector<float> result;

        for (auto* parameter : plugin->getParameters())
            result.push_back (parameter->getValue());

        return result;
    };

    const auto before = values();

    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE (i);
        // Destroyed at the end of each pass, so every pass opens a new window.
        host::HostedEditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        ASSERT_EQ (window.getEditor()->getWidth(), 560);
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    EXPECT_EQ (values(), before);
}
} // namespace
