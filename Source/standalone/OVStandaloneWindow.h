#pragma once

#include "standalone/OVInputMuting.h"
#include "standalone/levelling/OVLevellingWindow.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The standalone app's main window: a title bar with an options menu, and the plug-in's editor.
    The framework's plug-in holder creates the processor, plays it through the audio devices and
    keeps the audio settings and the plug-in's state in the app's settings; this window adds the
    app's own audio settings dialog and input muting (OVInputMuting) to it. */
class OVStandaloneWindow : public juce::DocumentWindow
{
public:
    /** Opens the audio devices and the plug-in from the settings, which must outlive the window,
        and places the window where it was last closed. */
    OVStandaloneWindow (const juce::String& title, juce::PropertySet& settings);

    /** Remembers the window's place and closes the audio devices, saving their settings. */
    ~OVStandaloneWindow() override;

    /** Writes the plug-in's state to the settings. */
    void savePluginState();

    void closeButtonPressed() override;
    void resized() override;

    /** Shows the audio settings in a dialog of their own. */
    void showAudioSettings();

    /** Opens the levelling view's window, or brings it to the front. */
    void showLevellingWindow();

private:
    void showOptionsMenu();
    void handleMenuResult (int item);
    void resetToDefaultState();
    void showContent();
    void placeWhereLastClosed();

    juce::PropertySet& settings;
    juce::TextButton optionsButton { "Options" };
    juce::TextButton levelFilesButton { "Level files..." };
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    std::unique_ptr<OVInputMuting> inputMuting;
    std::unique_ptr<OVLevellingWindow> levellingWindow;

    /** Stops the levelling view's preview when the live view is clicked. */
    struct LiveViewUse : juce::MouseListener
    {
        explicit LiveViewUse (OVStandaloneWindow& w)
            : window (w) {}
        void mouseDown (const juce::MouseEvent&) override;
        OVStandaloneWindow& window;
    } liveViewUse { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVStandaloneWindow)
};
