/*
 * Combines a caption and a slider into one control and ties the slider to a parameter. The owner
 * calls init to set up the children and the attachment, after which slider and parameter follow
 * each other; resized splits the height between caption and slider.
 */
#include "editor/OVKnob.h"

#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

namespace
{
constexpr int captionHeight = 14;
constexpr int valueBoxWidth = 60;
constexpr int valueBoxHeight = 16;
} // namespace

void OVKnob::init (const juce::String& labelText,
                   juce::AudioProcessorValueTreeState& apvts,
                   const juce::String& paramID,
                   int decimals)
{
    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (ov::makeFont ("Arial", 9.5f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, ov::LABEL);
    addAndMakeVisible (label);

    slider.setNumDecimalPlacesToDisplay (decimals);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    // Repeated from the look and feel so the value box keeps them under any other one.
    slider.setColour (juce::Slider::textBoxTextColourId, ov::VALUE);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);

    // The attachment takes the slider's range and starting value from the parameter.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, paramID, slider);

    // The unit comes from the parameter itself, so it is not repeated by callers.
    if (auto* parameter = apvts.getParameter (paramID))
        slider.setTextValueSuffix (parameter->getLabel());
}

void OVKnob::resized()
{
    // Limits the caption so that the slider's height cannot turn negative: a height of 102 gives
    // 14 and 88, and a height of 10 gives 10 and 0.
    const auto labelHeight = juce::jmin (captionHeight, getHeight());
    label.setBounds (0, 0, getWidth(), labelHeight);
    slider.setBounds (0, labelHeight, getWidth(), getHeight() - labelHeight);
}
