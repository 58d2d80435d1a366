#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The standalone app's audio settings: the device selector, with the device type, the input and
    output devices, their channels, the sample rate and the buffer size, and under it a box that
    mutes the audio input. An audio effect takes no MIDI, so there is no MIDI input list and no
    MIDI output selector. */
class OVAudioSettingsPanel : public juce::Component
{
public:
    /** Shows the devices of the manager, with up to the given numbers of channels; the box
        follows and sets the value. */
    OVAudioSettingsPanel (juce::AudioDeviceManager& deviceManager,
                          int maxInputChannels,
                          int maxOutputChannels,
                          const juce::Value& shouldMuteInput);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    const juce::AudioDeviceSelectorComponent& getDeviceSelector() const noexcept { return deviceSelector; }
    juce::ToggleButton& getMuteInputButton() noexcept { return muteInputButton; }

private:
    /** As tall as the device selector needs for the current device, plus the row of the box. */
    void fitToDeviceSelector();
    int getMuteRowHeight() const;

    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::ToggleButton muteInputButton { "Mute audio input" };
    juce::Label muteInputLabel { {}, "Feedback loop:" };
    bool isLayingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVAudioSettingsPanel)
};
