#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A captioned rotary knob bound to one parameter: the caption on top, the dial below it and an
    editable value box under the dial showing the parameter's text and unit. */
class OVKnob : public juce::Component
{
public:
    OVKnob() = default;
    ~OVKnob() override = default;

    /** Sets the caption and binds the slider to the parameter paramID of apvts, which must
        outlive the knob. The bound parameter formats the value box itself; decimals sets the
        slider's own formatting, which shows only when no parameter has that ID. */
    void init (const juce::String& labelText,
               juce::AudioProcessorValueTreeState& apvts,
               const juce::String& paramID,
               int decimals);

    void resized() override;

private:
    juce::Label label;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };

    // Declared last so the parameter binding goes before the slider it drives.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVKnob)
};
