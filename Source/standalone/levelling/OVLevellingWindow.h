#pragma once

#include "standalone/levelling/OVLevellingView.h"

/** The levelling view's own window, beside the live view's: it opens where it was last closed,
    at the size it had. Closing it cancels a running batch, whose temporary files go; the window
    then asks its owner to delete it (onClose). */
class OVLevellingWindow : public juce::DocumentWindow
{
public:
    OVLevellingWindow (juce::AudioProcessor& liveProcessor,
                       juce::AudioDeviceManager& deviceManager,
                       juce::PropertySet& settings,
                       const juce::Value& muteInput);
    ~OVLevellingWindow() override;

    void closeButtonPressed() override;

    OVLevellingView& getView() noexcept { return *view; }

    std::function<void()> onClose;

    static constexpr auto title = "Volmira - Level files";

private:
    juce::PropertySet& settings;
    OVLevellingView* view = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVLevellingWindow)
};
