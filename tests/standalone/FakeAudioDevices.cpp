/*
 * Opening a fake device only notes the requested setup, and a type hands out its one device when
 * asked for it by name.
 */
#include "standalone/FakeAudioDevices.h"

namespace standalone
{
FakeAudioDevice::FakeAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName)
    : juce::AudioIODevice (deviceName, deviceTypeName)
{
}

juce::String FakeAudioDevice::open (const juce::BigInteger& inputChannels,
                                    const juce::BigInteger& outputChannels,
                                    double sampleRate,
                                    int bufferSizeSamples)
{
    inputs = inputChannels;
    outputs = outputChannels;
    rate = sampleRate;
    bufferSize = bufferSizeSamples;
    opened = true;
    return {};
}

int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    // Also -1 when there is no device at all.
    return device != nullptr && device->getName() == deviceName ? 0 : -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    // One matching name is enough, since the device serves both input and output.
    if (outputDeviceName != deviceName && inputDeviceName != deviceName)
        return nullptr;

    // The caller takes ownership, as JUCE expects of createDevice.
    return new FakeAudioDevice (deviceName, getTypeName());
}
} // namespace standalone
