/*
 * Lets tests run a juce::AudioDeviceManager without sound hardware. A type is added to the
 * manager, which asks it for device names and has it create the device by name. Opening the device
 * stores the requested channels, rate and buffer size, and the getters report them back as the
 * current setup. Starting and stopping only flip a flag, so no audio is ever processed.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace standalone
{
/** A stereo device that opens and starts without making a sound or calling back: what an audio
    device manager needs to hold a device of a type. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName);

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return { "left", "right" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    // Two sizes, so a test can change the setup from 512 to 256 on the same device.
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputChannels,
                       const juce::BigInteger& outputChannels,
                       double sampleRate,
                       int bufferSizeSamples) override;
    // Clears the open flag alone; the setup of the last opening stays readable.
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is ignored, so it is not told that the device starts either.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opened = false, playing = false;
    juce::BigInteger inputs, outputs;
    double rate = 44100.0;
    int bufferSize = 512;
};

/** A device type of the given name, e.g. "ALSA" or "JACK", with one FakeAudioDevice. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (const juce::String& name)
        : juce::AudioIODeviceType (name) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { deviceName }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    // The base class is already constructed here, so the type name can be used: "ALSA" gives "ALSA
    // device", and types with different names get different devices.
    const juce::String deviceName = getTypeName() + " device";
};
} // namespace standalone
