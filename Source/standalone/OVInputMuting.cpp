#include "standalone/OVInputMuting.h"

namespace
{
// The framework's plug-in holder keeps the muting itself under the first name.
constexpr auto muteInputKey = "shouldMuteInput";
constexpr auto mutingDeviceTypeKey = "inputMutingDeviceType";
} // namespace

OVInputMuting::OVInputMuting (juce::AudioDeviceManager& manager,
                              const juce::Value& muteInput,
                              juce::PropertySet& appSettings)
    : deviceManager (manager)
    , shouldMuteInput (muteInput)
    , settings (appSettings)
    , deviceTypeName (manager.getCurrentAudioDeviceType())
{
    const auto madeWithThisType = settings.containsKey (muteInputKey)
                                  && settings.getValue (mutingDeviceTypeKey) == deviceTypeName;

    if (! madeWithThisType)
        applyDefaultOfCurrentType();

    deviceManager.addChangeListener (this);
}

OVInputMuting::~OVInputMuting()
{
    deviceManager.removeChangeListener (this);
    settings.setValue (mutingDeviceTypeKey, deviceTypeName);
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
