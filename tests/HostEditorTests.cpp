#include "GuiTestHelpers.h"
#include "HostedEditor.h"
#include "OVPalette.h"
#include "TestHelpers.h"

namespace
{
const juce::Point<int> presetsButtonCentre { 508, 20 };

/** Without a window manager some window-manager atoms do not exist yet, and JUCE's windows would
    then set properties named by atom 0, which X rejects. This interns them and keeps a display
    connection open, so they live as long as the test. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        if (! x11.open ("libX11.so.6"))
            return;

        auto* openDisplay = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
        auto* internAtom = reinterpret_cast<InternAtom> (x11.getFunction ("XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr || (display = openDisplay (nullptr)) == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
            internAtom (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        using CloseDisplay = int (*) (void*);

        if (display != nullptr)
            if (auto* closeDisplay = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay")))
                closeDisplay (display);
    }

private:
    juce::DynamicLibrary x11;
    void* display = nullptr;
};

/** A hosted bundle under a temporary HOME, for tests that open its editor on the X display. */
class HostEditor : public ::testing::Test
{
protected:
    // Tests in other processes share the display: they take turns, so that a pointer click
    // lands on the window it was meant for.
    juce::InterProcessLock displayLock { "volmira-display" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) };
    const juce::InterProcessLock::ScopedLockType turn { displayLock };
    WindowManagerAtoms atoms;
    guitest::ScopedTemporaryHome home;
    const std::unique_ptr<juce::AudioPluginInstance> plugin = testing_support::loadBundle();
};

TEST_F (HostEditor, WindowFollowsThePresetsButton)
{
    ASSERT_NE (plugin, nullptr);

    volmira::HostedEditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());
    auto& editor = *window.getEditor();
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 180);

    const auto closed = window.capture();
    ASSERT_TRUE (closed.isValid());
    EXPECT_TRUE (guitest::coloursMatch (closed.getPixelAt (300, 2), juce::Colour (0xff1c1c20), 0));

    ASSERT_TRUE (window.click (presetsButtonCentre));
    EXPECT_EQ (editor.getWidth(), 760);
    EXPECT_EQ (editor.getHeight(), 180);

    // The plug-in's own window shows the panel: its left border line and its background.
    const auto open = window.capture();
    ASSERT_EQ (open.getWidth(), 760);
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (560, 100), ov::BORDER, 0));
    EXPECT_TRUE (guitest::coloursMatch (open.getPixelAt (564, 3), juce::Colour (0xff1e1e21), 0));

    ASSERT_TRUE (window.click (presetsButtonCentre));
    EXPECT_EQ (editor.getWidth(), 560);
    EXPECT_EQ (editor.getHeight(), 180);
}

TEST_F (HostEditor, OpeningAndClosingFiftyTimesLeavesParametersAlone)
{
    ASSERT_NE (plugin, nullptr);

    for (const auto* id : { "inputGain", "lookahead", "sensitivity", "outputVolume" })
        testing_support::findHostedParameter (*plugin, id)->setValueNotifyingHost (0.25f);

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
        volmira::HostedEditorWindow window (*plugin);
        ASSERT_TRUE (window.isOpen());
        ASSERT_EQ (window.getEditor()->getWidth(), 560);
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    EXPECT_EQ (values(), before);
}
} // namespace
