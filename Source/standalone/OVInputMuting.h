#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

/** Chooses whether the standalone app mutes its audio input, by the kind of device it plays
    through. A sound card's default input and output are often a built-in microphone and
    speakers, which feed back into each other: there the input starts muted. JACK connects only
    what the user has connected, so there the input is live from the first start.

    The user's choice in the audio settings holds for the device type it was made with, across
    starts of the app; another device type brings its own default. */
class OVInputMuting : private juce::ChangeListener
{
public:
    /** Follows the device manager's device type from now on. The muting that the settings held
        stays if it was made with the current device type; otherwise the input is muted or not
        as the current device type asks. */
    OVInputMuting (juce::AudioDeviceManager& deviceManager,
                   const juce::Value& shouldMuteInput,
                   juce::PropertySet& settings);

    /** Notes in the settings the device type that the muting belongs to. */
    ~OVInputMuting() override;

    /** True for every device type but JACK. */
    static bool mutesByDefault (const juce::String& deviceTypeName);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void applyDefaultOfCurrentType();

    juce::AudioDeviceManager& deviceManager;
    juce::Value shouldMuteInput;
    juce::PropertySet& settings;
    juce::String deviceTypeName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVInputMuting)
};
