/*
 * Builds the main window around the framework's plug-in holder, which owns the processor and the
 * device manager, and takes it apart in a fixed order. The content and the levelling window both
 * refer to the processor, so they go before it does, on a reset as on closing. Menu and dialogs
 * open without blocking, so a callback that arrives later holds a pointer that turns null when
 * this window is deleted.
 */
#include "standalone/OVStandaloneWindow.h"

#include "standalone/OVAudioSettingsPanel.h"
#include "standalone/OVStandaloneContent.h"

namespace
{
// The names under which the framework's plug-in holder keeps its part of the settings; the
// window's place sits beside them.
constexpr auto pluginStateKey = "filterState";
constexpr auto windowXKey = "windowX";
constexpr auto windowYKey = "windowY";

enum MenuItem
{
    // A popup menu reports 0 when it is closed without a choice, so the items count from 1.
    audioSettingsItem = 1,
    saveStateItem,
    loadStateItem,
    resetStateItem
};

constexpr int optionsButtonX = 8;
constexpr int optionsButtonY = 6;
constexpr int optionsButtonWidth = 60;
constexpr int optionsButtonMargin = 8;
constexpr int levelFilesButtonWidth = 80;

juce::Colour windowBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}
} // namespace

OVStandaloneWindow::OVStandaloneWindow (const juce::String& title, juce::PropertySet& appSettings)
    : juce::DocumentWindow (title, windowBackground(), minimiseButton | closeButton)
    , settings (appSettings)
{
    setTitleBarButtonsRequired (minimiseButton | closeButton, false);

    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this]
    { showOptionsMenu(); };
    // Children of such a window normally belong in its content component, and the framework hides
    // this call to say so; the qualified name puts the button on the window itself, in the title
    // bar.
    juce::Component::addAndMakeVisible (optionsButton);

    levelFilesButton.onClick = [this]
    { showLevellingWindow(); };
    juce::Component::addAndMakeVisible (levelFilesButton);

    // What a batch that never finished left in its output folders.
    ov::clearUnfinishedBatches (settings);

    // The holder reads the saved muting, or mutes, as it opens the devices.
    holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
    // Built after the holder, whose device manager and muting value it uses, and declared after it
    // too, so that it is destroyed first and can still remove its listener from the manager.
    inputMuting = std::make_unique<OVInputMuting> (holder->deviceManager, holder->getMuteInputValue(), settings);

    showContent();
    setResizable (false, false);
    placeWhereLastClosed();
}

OVStandaloneWindow::~OVStandaloneWindow()
{
    settings.setValue (windowXKey, getX());
    settings.setValue (windowYKey, getY());

    // The levelling view goes first: its preview plays through the devices, and it gives the
    // live input back its muting before the holder saves it.
    levellingWindow.reset();

    // The editor goes before its processor.
    holder->stopPlaying();
    clearContentComponent();
}

void OVStandaloneWindow::savePluginState()
{
    holder->savePluginState();
}

// The quit call only asks the message loop to end; the window itself is destroyed later, when the
// app shuts down.
void OVStandaloneWindow::closeButtonPressed()
{
    levellingWindow.reset();
    savePluginState();
    juce::JUCEApplicationBase::quit();
}

void OVStandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // Starting at y = 6 with the title bar's height less 8, the buttons end 2 pixels above its
    // bottom edge. Across, the first takes 8 to 68 and the second 76 to 156.
    optionsButton.setBounds (optionsButtonX, optionsButtonY, optionsButtonWidth, getTitleBarHeight() - optionsButtonMargin);
    levelFilesButton.setBounds (optionsButton.getRight() + optionsButtonX, optionsButtonY, levelFilesButtonWidth, optionsButton.getHeight());
}

void OVStandaloneWindow::showLevellingWindow()
{
    if (levellingWindow == nullptr)
    {
        levellingWindow = std::make_unique<OVLevellingWindow> (*holder->processor, holder->deviceManager, settings, holder->getMuteInputValue());
        // This callback is a member of the window it closes, so deleting that window at once would
        // destroy the function while it runs; the deletion waits for a later message.
        levellingWindow->onClose = [this]
        { juce::MessageManager::callAsync ([window = juce::Component::SafePointer<OVStandaloneWindow> (this)]
                                           {
                                               if (window != nullptr)
                                                   window->levellingWindow.reset(); }); };
    }

    levellingWindow->setVisible (true);
    levellingWindow->toFront (true);
}

void OVStandaloneWindow::LiveViewUse::mouseDown (const juce::MouseEvent&)
{
    if (window.levellingWindow != nullptr)
        window.levellingWindow->getView().stopPreview();
}

void OVStandaloneWindow::showAudioSettings()
{
    auto& processor = *holder->processor;

    juce::DialogWindow::LaunchOptions options;
    // The dialog owns the panel and deletes it when dismissed, as launchAsync returns long before
    // that.
    options.content.setOwned (new OVAudioSettingsPanel (holder->deviceManager,
                                                        processor.getMainBusNumInputChannels(),
                                                        processor.getMainBusNumOutputChannels(),
                                                        holder->getMuteInputValue()));
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = windowBackground();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void OVStandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, "Audio Settings...");
    menu.addSeparator();
    menu.addItem (saveStateItem, "Save current state...");
    menu.addItem (loadStateItem, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetStateItem, "Reset to default state");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton),
                        [window = juce::Component::SafePointer<OVStandaloneWindow> (this)] (int item)
                        {
                            if (window != nullptr)
                                window->handleMenuResult (item);
                        });
}

void OVStandaloneWindow::handleMenuResult (int item)
{
    switch (item)
    {
        case audioSettingsItem:
            showAudioSettings();
            break;
        case saveStateItem:
            holder->askUserToSaveState();
            break;
        case loadStateItem:
            holder->askUserToLoadState();
            break;
        case resetStateItem:
            resetToDefaultState();
            break;
        default:
            break;
    }
}

// Puts a new processor in place of the old one. Playback stops and the editor goes before
// deletePlugin, since the content's destructor still calls the old processor; showContent then has
// to follow createPlugin, because it takes its reference from the holder anew.
void OVStandaloneWindow::resetToDefaultState()
{
    // The levelling view levels with the processor that goes now.
    levellingWindow.reset();
    holder->stopPlaying();
    clearContentComponent();
    holder->deletePlugin();
    // Without this the settings would go on holding the old processor's state until the next save.
    settings.removeValue (pluginStateKey);

    holder->createPlugin();
    showContent();
    holder->startPlaying();
}

void OVStandaloneWindow::showContent()
{
    auto* content = new OVStandaloneContent (*holder->processor,
                                             holder->getMuteInputValue(),
                                             [this]
                                             { showAudioSettings(); });
    // Nested children are included, so a click on a control deep in the editor also stops the
    // preview.
    content->addMouseListener (&liveViewUse, true);
    // The window deletes the content and follows its size, so a rescaled editor or the strip's
    // appearance resizes the window too.
    setContentOwned (content, true);
}

void OVStandaloneWindow::placeWhereLastClosed()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = getBounds().withCentre (displays.getPrimaryDisplay()->userArea.getCentre());

    if (settings.containsKey (windowXKey) && settings.containsKey (windowYKey))
    {
        // Only the position is stored, as the size comes from the content. On a display whose
        // usable area runs from 0 to 1920, a window 800 wide saved at x = 1500 moves to 1120 and
        // is wholly in view.
        const auto lastPlace = bounds.withPosition (settings.getIntValue (windowXKey),
                                                    settings.getIntValue (windowYKey));
        bounds = lastPlace.constrainedWithin (displays.getDisplayForRect (lastPlace)->userArea);
    }

    setBounds (bounds);
}
