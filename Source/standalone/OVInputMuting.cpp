#include "standalone/OVInputMuting.h"

OVInputMuting::OVInputMuting (juce::AudioDeviceManager& manager,
                              const juce::Value& muteInput,
                              bool hasSavedChoice)
    : deviceManager (manager)
    , shouldMuteInput (muteInput)
    , deviceTypeName (manager.getCurrentAudioDeviceType())
{
    if (! hasSavedChoice)
        applyDefaultOfCurrentType();

    deviceManager.addChangeListener (this);
}

OVInputMuting::~OVInputMuting()
{
    deviceManager.removeChangeListener (this);
}

bool OVInputMuting::mutesByDefault (const juce::String& typeName)
{
    return typeName != "JACK";
}

void OVInputMuting::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager also reports new devices, rates and buffer sizes of the same type; those
    // leave the user's choice as it is.
    if (deviceManager.getCurrentAudioDeviceType() == deviceTypeName)
        return;

    deviceTypeName = deviceManager.getCurrentAudioDeviceType();
    applyDefaultOfCurrentType();
}

void OVInputMuting::applyDefaultOfCurrentType()
{
    shouldMuteInput = mutesByDefault (deviceTypeName);
}
