#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Plays a take's file through the app's audio device, beside the app's own processor: the
    device manager mixes the outputs of its callbacks. A background thread reads the file,
    resamples it to the device's rate and hands it to the audio callback through a lock-free
    queue, so that memory stays the same however long the take is, and the callback neither
    allocates nor locks. A mono take plays from both outputs, a stereo one from the first two,
    and a wider one plays its first two channels there. When the reading falls behind, the
    callback plays silence for that block rather than wait. */
class OVPreviewPlayer : public juce::AudioIODeviceCallback,
                        private juce::AsyncUpdater
{
public:
    /** Adds itself to the device manager's callbacks. */
    explicit OVPreviewPlayer (juce::AudioDeviceManager& deviceManager);

    /** Removes itself from the device manager's callbacks, and stops the reading. */
    ~OVPreviewPlayer() override;

    /** Plays the file from a time in seconds (message thread), in place of anything playing.
        The file is opened on the reading thread: one that cannot be read ends the playing
        soon after, with getError() saying why. */
    void play (const juce::File& file, double fromSeconds);

    /** Stops playing (message thread). */
    void stop();

    /** True from play() until stop(), the file's end or a file that cannot be read. */
    bool isPlaying() const;

    /** Where in the file the preview is, in seconds, or was when it ended. */
    double getPositionSeconds() const;

    /** The file that play() was last given. */
    juce::File getFile() const;

    /** Why the last file played ended before its end, or empty. */
    juce::String getError() const;

    /** Called on the message thread when playing starts (play()) and when it ends: stop(), the
        file's end, or a file that cannot be read. */
    std::function<void()> onStateChanged;

    /** The device's callback: writes the preview's audio, or silence while nothing plays or the
        reading is behind, into the outputs; allocates nothing and locks nothing. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    /** Takes the device's rate, which the reading resamples to from then on. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Nothing: a preview waits, where it is, for the device to call back again. */
    void audioDeviceStopped() override;

    /** How many frames, at the device's rate, the reading thread keeps ahead of the device. */
    static constexpr int queueFrames = 1 << 15;

private:
    class Reader;

    void handleAsyncUpdate() override;

    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<Reader> reader;

    // The message thread's own: what was asked for last.
    int request = 0;
    bool playing = false;
    juce::File file;
    double startSeconds = 0.0;
    juce::String error;

    // The audio callback's own.
    int audioRequest = 0;
    juce::int64 audioFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPreviewPlayer)
};
