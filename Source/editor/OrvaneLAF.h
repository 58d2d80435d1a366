#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's dark look and feel: palette colours for sliders, labels, combo boxes and pop-up
    menus, and the flat rotary knob. Installed once on the editor; every child inherits it. */
class OrvaneLAF : public juce::LookAndFeel_V4
{
public:
    OrvaneLAF();

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    /** Draws a track arc, the value arc up to sliderPos, a body disc with its ring and a
        pointer bar, centred in the area and fitted to its smaller side. */
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;
};
