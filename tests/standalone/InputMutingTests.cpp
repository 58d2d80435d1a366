// The standalone app's input muting: live on JACK, muted on a sound card, and the user's choice
// kept for the device type it was made with.

#include "standalone/FakeAudioDevices.h"
#include "standalone/OVInputMuting.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using standalone::FakeAudioDeviceType;

constexpr auto muteInputKey = "shouldMuteInput";
constexpr auto mutingDeviceTypeKey = "inputMutingDeviceType";

class StandaloneInputMuting : public ::testing::Test
{
protected:
    StandaloneInputMuting()
    {
        for (const auto* type : { "ALSA", "JACK" })
            deviceManager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (type));
    }

    /** Opens the type's device as the plug-in holder does at the start, or as the user does in
        the audio settings. */
    void openDeviceOfType (const juce::String& type)
    {
        // Closed first, the device manager does not wait for the old device's sound card to
        // settle, which fake devices have none of.
        deviceManager.closeAudioDevice();
        deviceManager.setCurrentAudioDeviceType (type, true);
        ASSERT_EQ (deviceManager.getCurrentAudioDeviceType(), type);
    }

    /** Delivers the device manager's change messages, as the message loop does. */
    void deliverDeviceChanges() { deviceManager.dispatchPendingMessages(); }

    /** The muting as the plug-in holder reads it at the start: muted unless the settings say
        otherwise. */
    void readMutingAsTheHolderDoes() { shouldMuteInput = settings.getBoolValue (muteInputKey, true); }

    bool isMuted() const { return shouldMuteInput.getValue(); }

    juce::AudioDeviceManager deviceManager;
    juce::PropertySet settings;
    juce::Value shouldMuteInput;
};

TEST_F (StandaloneInputMuting, StartsAsTheDeviceTypeAndTheSavedChoiceAsk)
{
    struct Start
    {
        std::optional<bool> savedMuting;
        const char* savedDeviceType;
        const char* deviceType;
        bool muted;
        const char* what;
    };

    const Start starts[] {
        { {}, nullptr, "JACK", false, "first start on JACK" },
        { {}, nullptr, "ALSA", true, "first start on a sound card" },
        { false, "ALSA", "ALSA", false, "input unmuted by the user on the sound card" },
        { true, "JACK", "JACK", true, "input muted by the user on JACK" },
        { false, "JACK", "ALSA", true, "live on JACK last time, now on the sound card" },
        { true, "ALSA", "JACK", false, "muted on the sound card last time, now on JACK" },
        { false, nullptr, "ALSA", true, "settings that do not say which device type the muting was made with" },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.what);
        settings.clear();

        if (start.savedMuting.has_value())
            settings.setValue (muteInputKey, *start.savedMuting);

        if (start.savedDeviceType != nullptr)
            settings.setValue (mutingDeviceTypeKey, start.savedDeviceType);

        openDeviceOfType (start.deviceType);
        readMutingAsTheHolderDoes();

        {
            OVInputMuting muting (deviceManager, shouldMuteInput, settings);
            deliverDeviceChanges();
            EXPECT_EQ (isMuted(), start.muted);
        }

        EXPECT_EQ (settings.getValue (mutingDeviceTypeKey), start.deviceType) << "the muting's device type is not noted";
    }
}

TEST_F (StandaloneInputMuting, FollowsTheDeviceTypeAndKeepsTheUsersChoiceWithinIt)
{
    openDeviceOfType ("JACK");
    readMutingAsTheHolderDoes();
    OVInputMuting muting (deviceManager, shouldMuteInput, settings);
    deliverDeviceChanges();
    EXPECT_FALSE (isMuted()) << "on JACK at the start";

    openDeviceOfType ("ALSA");
    deliverDeviceChanges();
    EXPECT_TRUE (isMuted()) << "after switching to the sound card";

    // The user unmutes, then picks another buffer size on the same device.
    shouldMuteInput = false;
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 256;
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    deliverDeviceChanges();
    EXPECT_FALSE (isMuted()) << "the user's choice is lost on a change within the device type";

    // The user mutes JACK's input; the sound card and JACK then bring their own defaults.
    openDeviceOfType ("JACK");
    deliverDeviceChanges();
    shouldMuteInput = true;
    openDeviceOfType ("ALSA");
    deliverDeviceChanges();
    EXPECT_TRUE (isMuted());
    openDeviceOfType ("JACK");
    deliverDeviceChanges();
    EXPECT_FALSE (isMuted()) << "after switching back to JACK";
}
} // namespace
