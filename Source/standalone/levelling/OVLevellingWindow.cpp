#include "standalone/levelling/OVLevellingWindow.h"

namespace
{
constexpr auto boundsKey = "levellingWindowBounds";
constexpr int minimumWidth = 860, minimumHeight = 620;

juce::Colour windowBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}
} // namespace

OVLevellingWindow::OVLevellingWindow (juce::AudioProcessor& liveProcessor,
                                      juce::AudioDeviceManager& deviceManager,
                                      juce::PropertySet& appSettings,
                                      const juce::Value& muteInput)
    : juce::DocumentWindow (title, windowBackground(), allButtons, false)
    , settings (appSettings)
{
    // Shaped before it goes on the desktop: on the desktop, a change of its title bar or of its
    // resizing makes the framework create the window again, and on Linux show each one it makes.
    // The content fits the native title bar's window, not the framework's.
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    view = new OVLevellingView (liveProcessor, deviceManager, settings, muteInput);
    setContentOwned (view, true);
    setResizeLimits (minimumWidth, minimumHeight, 4096, 4096);

    // Placed where it was, when that is still on a screen; otherwise in the middle of the main one.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto saved = juce::Rectangle<int>::fromString (settings.getValue (boundsKey));

    if (! saved.isEmpty() && displays.getDisplayForRect (saved) != nullptr
        && displays.getDisplayForRect (saved)->userArea.intersects (saved))
        setBounds (saved.constrainedWithin (displays.getDisplayForRect (saved)->userArea));
    else
        centreWithSize (getWidth(), getHeight());

    addToDesktop();
}

OVLevellingWindow::~OVLevellingWindow()
{
    settings.setValue (boundsKey, getBounds().toString());
    clearContentComponent();
}

void OVLevellingWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}
