#include "standalone/OVStandaloneApp.h"

namespace
{
// Dialogs that were open take a moment to close after being told to.
constexpr int quitRetryMs = 100;
} // namespace

OVStandaloneApp::OVStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    // Where the framework's own standalone apps keep theirs, so that earlier settings still count.
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String OVStandaloneApp::getApplicationName()
{
    return JucePlugin_Name;
}

const juce::String OVStandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool OVStandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void OVStandaloneApp::anotherInstanceStarted (const juce::String&) {}

void OVStandaloneApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<OVStandaloneWindow> (getApplicationName(), *appProperties.getUserSettings());
    mainWindow->setVisible (true);
}

void OVStandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void OVStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs, []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit(); });
        return;
    }

    quit();
}

// The framework's standalone wrapper starts the app that this function makes.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new OVStandaloneApp();
}
