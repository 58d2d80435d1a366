#pragma once

#include "standalone/OVStandaloneWindow.h"

/** The standalone app: one window with the plug-in, its settings kept in the user's
    configuration folder under the app's name (~/.config/Volmira.settings on Linux). */
class OVStandaloneApp : public juce::JUCEApplication
{
public:
    OVStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String&) override;

    void initialise (const juce::String&) override;
    void shutdown() override;

    /** Saves the plug-in's state and quits once no dialog is open any more. */
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<OVStandaloneWindow> mainWindow;
};
