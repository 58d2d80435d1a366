#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the standalone app's window shows: the plug-in's editor and, while the audio input is
    muted, a strip above it that says so with a button to the audio settings. It is always as
    large as the editor, at the scale it is shown at, and the strip together. */
class OVStandaloneContent : public juce::Component,
                            private juce::Value::Listener,
                            private juce::ComponentListener
{
public:
    OVStandaloneContent (juce::AudioProcessor& processor,
                         const juce::Value& shouldMuteInput,
                         std::function<void()> showAudioSettings);

    ~OVStandaloneContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The strip's height while the input is muted. */
    static constexpr int noticeHeight = 30;

private:
    void valueChanged (juce::Value&) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void updateNotice();
    int getNoticeHeight() const;

    juce::AudioProcessor& processor;
    // Holds the editor under the strip, at a whole pixel of the window however the editor is
    // scaled, and is as large as the editor appears.
    juce::Component editorHolder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    juce::Label noticeText { {}, "Audio input is muted to avoid a feedback loop" };
    juce::TextButton settingsButton { "Settings..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVStandaloneContent)
};
