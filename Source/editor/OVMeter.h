#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's meter: the name of the reading it shows, a well that a bar fills as far as the
    reading reaches on its scale, in the colour of the zone the reading is in, the scale's ticks
    along the top of the well and the reading in numbers under the bar. It draws no background
    and takes no clicks, so it sits over the section frame the editor draws and under the mode
    buttons. Its drawing is laid out for bounds 202 x 132 px. */
class OVMeter : public juce::Component
{
public:
    /** What the reading is: a level in dB on a scale from -48 to 0 dB, or boost in dB on a
        scale from 0 to 24 dB. */
    enum class Mode
    {
        input,
        boost,
        output
    };

    OVMeter();

    /** Shows the reading to come as one of this mode. Nothing is repainted: the reading in hand
        belongs to the previous mode, and the next one repaints. */
    void setMode (Mode newMode) noexcept;

    /** Shows a reading in dB on the current mode's scale, from the next repaint. */
    void setReading (float newValueDb);

    void paint (juce::Graphics& g) override;

private:
    void paintBar (juce::Graphics& g) const;
    void paintScale (juce::Graphics& g) const;
    void paintReadout (juce::Graphics& g) const;

    Mode mode = Mode::boost;
    float valueDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVMeter)
};
