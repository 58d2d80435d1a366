#include "GuiTestHelpers.h"
#include "HostTestHelpers.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "editor/OVPalette.h"

namespace
{
juce::Point<int> presetsButtonCentre() { return *host::editorButtonCentre ("PRESETS"); }

/** A hosted bundle under a temporary HOME, for tests that open its editor on the X display. */
class HostEditor : public ::testing::Test
{
protected:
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
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (560, 100), ov::BORDER, 0));
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (564, 3), juce::Colour (0xff1e1e21), 0));

    ASSERT_TRUE (window.click (presetsButtonCentre()));
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 180);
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
        host::HostedEditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        ASSERT_EQ (window.getEditor()->getWidth(), 560);
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    EXPECT_EQ (values(), before);
}
} // namespace
