/*
 * Stacks a mute box above the device selector and keeps the panel exactly as tall as both. When
 * the selector changes its own height, childBoundsChanged resizes the panel, which runs resized()
 * and places both children again. A flag keeps the panel's own layout from starting another round.
 */
#include "standalone/OVAudioSettingsPanel.h"

namespace
{
constexpr int panelWidth = 500;
constexpr int minChannels = 0;
constexpr bool showMidiInputs = false;
constexpr bool showMidiOutput = false;
constexpr bool showChannelsAsStereoPairs = true;
constexpr bool hideAdvancedOptions = false;

// The box sits in the selector's value column, which starts at 35 % of the width.
constexpr float muteBoxLeft = 0.35f;
constexpr float muteBoxWidth = 0.6f;
} // namespace

OVAudioSettingsPanel::OVAudioSettingsPanel (juce::AudioDeviceManager& deviceManager,
                                            int maxInputChannels,
                                            int maxOutputChannels,
                                            const juce::Value& shouldMuteInput)
    : deviceSelector (deviceManager,
                      minChannels,
                      maxInputChannels,
                      minChannels,
                      maxOutputChannels,
                      showMidiInputs,
                      showMidiOutput,
                      showChannelsAsStereoPairs,
                      hideAdvancedOptions)
{
    setOpaque (true);

    muteInputButton.setClickingTogglesState (true);
    // Both sides now share one value source, so a click and an outside change each reach the
    // other.
    muteInputButton.getToggleStateValue().referTo (shouldMuteInput);
    muteInputLabel.attachToComponent (&muteInputButton, true);

    addAndMakeVisible (muteInputButton);
    addAndMakeVisible (deviceSelector);

    // The width comes first so that the selector can lay itself out. Its size changes are ignored
    // during that pass, hence the explicit fit afterwards.
    setSize (panelWidth, 0);
    fitToDeviceSelector();
}

void OVAudioSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void OVAudioSettingsPanel::resized()
{
    const juce::ScopedValueSetter<bool> layingOut (isLayingOut, true);

    auto bounds = getLocalBounds();
    auto muteRow = bounds.removeFromTop (getMuteRowHeight());
    const auto itemHeight = deviceSelector.getItemHeight();

    // With items 24 high and the panel 500 wide, the row is 36 high and the box sits at x 175, y
    // 12, 300 wide.
    muteInputButton.setBounds (muteRow.proportionOfWidth (muteBoxLeft),
                               muteRow.getHeight() - itemHeight,
                               muteRow.proportionOfWidth (muteBoxWidth),
                               itemHeight);
    deviceSelector.setBounds (bounds);
}

void OVAudioSettingsPanel::childBoundsChanged (juce::Component* child)
{
    // The selector grows and shrinks with the channel lists of the device chosen in it.
    if (! isLayingOut && child == &deviceSelector)
        fitToDeviceSelector();
}

void OVAudioSettingsPanel::fitToDeviceSelector()
{
    setSize (getWidth(), getMuteRowHeight() + deviceSelector.getHeight());
}

int OVAudioSettingsPanel::getMuteRowHeight() const
{
    // A row for the box and half a row of space above it.
    const auto itemHeight = deviceSelector.getItemHeight();
    return itemHeight + itemHeight / 2;
}
