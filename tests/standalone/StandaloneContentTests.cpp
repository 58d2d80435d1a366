// The standalone app's window content: the editor, and over it, while the input is muted, a
// strip that says so and leads to the audio settings.

#include "GuiTestHelpers.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "standalone/OVStandaloneContent.h"

namespace
{
/** Delivers messages until the content has the height, or for a few seconds at most. */
bool waitForHeight (const juce::Component& content, int height)
{
    for (int i = 0; i < 500 && content.getHeight() != height; ++i)
        testing_support::pumpMessages (10);

    return content.getHeight() == height;
}

TEST (StandaloneContent, ShowsTheMutedInputOverTheEditorWhileItIsMuted)
{
    // The editor reads the user's zoom from the per-user settings.
    const guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    juce::Value inputMuted { true };
    int settingsShown = 0;
    OVStandaloneContent content (processor, inputMuted, [&settingsShown]
                                 { ++settingsShown; });

    auto* editor = processor.getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (content.isParentOf (editor));
    const auto editorHeight = editor->getHeight();
    const auto editorTop = [&content, editor]
    { return content.getLocalArea (editor, editor->getLocalBounds()).getY(); };
    auto* settingsButton = guitest::findChild<juce::TextButton> (content, "Settings...");
    ASSERT_NE (settingsButton, nullptr);

    EXPECT_EQ (content.getWidth(), editor->getWidth());
    EXPECT_EQ (content.getHeight(), editorHeight + OVStandaloneContent::noticeHeight);
    EXPECT_EQ (editorTop(), OVStandaloneContent::noticeHeight);
    EXPECT_TRUE (settingsButton->isVisible());
    EXPECT_LE (settingsButton->getBottom(), editorTop());

    guitest::click (*settingsButton);
    EXPECT_EQ (settingsShown, 1);

    inputMuted = false;
    ASSERT_TRUE (waitForHeight (content, editorHeight)) << "the strip stays after unmuting";
    EXPECT_EQ (editorTop(), 0);
    EXPECT_FALSE (settingsButton->isVisible());

    inputMuted = true;
    EXPECT_TRUE (waitForHeight (content, editorHeight + OVStandaloneContent::noticeHeight)) << "no strip after muting again";
    EXPECT_EQ (editorTop(), OVStandaloneContent::noticeHeight);
}

TEST (StandaloneContent, GrowsWithTheEditor)
{
    // The editor reads the user's zoom from the per-user settings.
    const guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    juce::Value inputMuted { false };
    OVStandaloneContent content (processor, inputMuted, [] {});
    auto* editor = processor.getActiveEditor();
    ASSERT_NE (editor, nullptr);

    // The preset panel widens the editor; the window follows its content.
    editor->setSize (editor->getWidth() + 200, editor->getHeight());
    EXPECT_EQ (content.getWidth(), editor->getWidth());
    EXPECT_EQ (content.getHeight(), editor->getHeight());
}

TEST (StandaloneContent, GrowsWithTheEditorsScaleUnderAStripOfItsOwnSize)
{
    // The editor reads the user's zoom from the per-user settings.
    const guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    juce::Value inputMuted { true };
    OVStandaloneContent content (processor, inputMuted, [] {});
    auto* editor = processor.getActiveEditor();
    ASSERT_NE (editor, nullptr);
    const auto strip = OVStandaloneContent::noticeHeight;

    struct Case
    {
        float scale;
        int width, height;
    };

    for (const auto c : { Case { 2.0f, 1120, 360 }, Case { 1.25f, 700, 225 }, Case { 1.0f, 560, 180 } })
    {
        SCOPED_TRACE (c.scale);
        editor->setScaleFactor (c.scale);
        EXPECT_EQ (content.getWidth(), c.width);
        EXPECT_EQ (content.getHeight(), strip + c.height);
        EXPECT_EQ (content.getLocalArea (editor, editor->getLocalBounds()), juce::Rectangle<int> (0, strip, c.width, c.height));
    }
}
} // namespace
