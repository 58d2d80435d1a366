/*
 * Sets the colours that JUCE's stock drawing code looks up, and replaces the drawing of rotary
 * sliders and of a combo box's placeholder text. The drawing methods take their own colours
 * straight from the palette. The knob is painted back to front, with its arcs, body and pointer
 * length derived from one radius.
 */
#include "editor/OrvaneLAF.h"

#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

namespace
{
// Leaves room for the arc's stroke, which reaches half of arcThickness, 1.5 px, beyond the radius.
constexpr float knobInset = 4.0f;
constexpr float arcThickness = 3.0f;
constexpr float bodyScale = 0.62f;
constexpr float ringThickness = 1.0f;
constexpr float pointerWidth = 3.0f;
constexpr float pointerInset = 2.0f;
constexpr float pointerLengthScale = 0.52f;

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

OrvaneLAF::OrvaneLAF()
{
    setColour (juce::Slider::rotarySliderFillColourId, ov::KNOB_ARC);
    setColour (juce::Slider::rotarySliderOutlineColourId, ov::KNOB_TRACK);
    // JUCE hands the slider's text box colours to the label that shows the value, so values keep
    // this colour although other labels get the one below.
    setColour (juce::Slider::textBoxTextColourId, ov::VALUE);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, ov::LABEL);
    setColour (juce::ComboBox::backgroundColourId, ov::SECTION_BG);
    setColour (juce::ComboBox::textColourId, ov::VALUE);
    setColour (juce::ComboBox::outlineColourId, ov::BORDER);
    setColour (juce::ComboBox::arrowColourId, ov::LABEL);
    setColour (juce::PopupMenu::backgroundColourId, ov::SECTION_BG);
    setColour (juce::PopupMenu::textColourId, ov::LABEL);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, ov::KNOB_ARC);
    setColour (juce::PopupMenu::highlightedTextColourId, ov::HDR_TEXT);
}

juce::Font OrvaneLAF::getComboBoxFont (juce::ComboBox&)
{
    return ov::makeFont ("Arial", 9.5f, juce::Font::bold);
}

void OrvaneLAF::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (ov::LABEL);
    g.setFont (getComboBoxFont (box));
    // The label only lends its bounds, which are in the box's coordinates. A minimum scale of 0
    // stands for JUCE's default limit on squeezing the text.
    g.drawFittedText (box.getTextWhenNothingSelected(), label.getBounds(), juce::Justification::centred, 1, 0.0f);
}

void OrvaneLAF::drawRotarySlider (juce::Graphics& g,
                                  int x,
                                  int y,
                                  int width,
                                  int height,
                                  float sliderPos,
                                  float rotaryStartAngle,
                                  float rotaryEndAngle,
                                  juce::Slider&)
{
    // Small areas give a zero or negative radius on purpose: the drawing calls get it as is.
    const auto radius = (float) juce::jmin (width, height) * 0.5f - knobInset;
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    // Zero is straight up and angles grow clockwise, for the arcs and the pointer alike. Between
    // 1.2 pi and 2.8 pi, a position of 0.5 gives 2 pi, which is up again.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle, ov::KNOB_TRACK);
    strokeArc (g, cx, cy, radius, rotaryStartAngle, angle, ov::KNOB_ARC);

    const auto bodyRadius = radius * bodyScale;
    const juce::Rectangle<float> body (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (ov::KNOB_BODY);
    g.fillEllipse (body);
    g.setColour (ov::KNOB_RING);
    g.drawEllipse (body, ringThickness);

    juce::Path pointer;
    // Built upright around the origin. In a 60 x 60 area the radius is 26 and the body's 16.12, so
    // the bar spans 14.12 to about 5.74 px above the centre.
    pointer.addRectangle (-pointerWidth * 0.5f, -(bodyRadius - pointerInset), pointerWidth, bodyRadius * pointerLengthScale);
    // The rotation comes before the move, or the bar would swing about the component's origin
    // instead of the knob's centre.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (ov::KNOB_POINTER);
    g.fillPath (pointer);
}
