// The standalone app's audio settings: the audio devices and the input muting, and nothing for
// MIDI, which the effect does not take.

#include "standalone/FakeAudioDevices.h"
#include "standalone/OVAudioSettingsPanel.h"

#include <gtest/gtest.h>

namespace
{
/** The text of every label in the component and its children, however deep. */
juce::StringArray labelTextsIn (const juce::Component& component)
{
    juce::StringArray texts;

    if (const auto* label = dynamic_cast<const juce::Label*> (&component))
        texts.add (label->getText());

    for (const auto* child : component.getChildren())
        texts.addArray (labelTextsIn (*child));

    return texts;
}

class StandaloneAudioSettings : public ::testing::Test
{
protected:
    StandaloneAudioSettings()
    {
        for (const auto* type : { "ALSA", "JACK" })
            deviceManager.addAudioDeviceType (std::make_unique<standalone::FakeAudioDeviceType> (type));

        deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    }

    juce::AudioDeviceManager deviceManager;
    juce::Value shouldMuteInput { true };
    OVAudioSettingsPanel panel { deviceManager, 2, 2, shouldMuteInput };
};

TEST_F (StandaloneAudioSettings, OffersTheAudioDevicesAndNothingForMidi)
{
    const auto texts = labelTextsIn (panel);

    // The device selector's own labels are found, so a MIDI label would be too.
    ASSERT_TRUE (texts.contains ("Audio device type:")) << texts.joinIntoString (" | ");

    for (const auto& text : texts)
        EXPECT_FALSE (text.containsIgnoreCase ("MIDI")) << text;

    EXPECT_EQ (panel.getDeviceSelector().getMidiInputSelectorListBox(), nullptr);
}

TEST_F (StandaloneAudioSettings, FitsAroundTheDeviceSelectorAndTheMuteBox)
{
    const auto& selector = panel.getDeviceSelector();
    auto& muteBox = panel.getMuteInputButton();

    EXPECT_GT (selector.getHeight(), 0);
    EXPECT_EQ (selector.getBottom(), panel.getHeight());
    EXPECT_LE (muteBox.getBottom(), selector.getY());
    EXPECT_TRUE (muteBox.isVisible() && selector.isVisible());
}

TEST_F (StandaloneAudioSettings, MuteBoxShowsAndSetsTheInputMuting)
{
    auto& muteBox = panel.getMuteInputButton();

    EXPECT_TRUE (muteBox.getToggleStateValue().refersToSameSourceAs (shouldMuteInput));
    EXPECT_TRUE (muteBox.getClickingTogglesState());

    muteBox.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) shouldMuteInput.getValue());
}
} // namespace
