#pragma once

#include "editor/OVKnob.h"
#include "editor/OVPresetPanel.h"
#include "editor/OrvaneLAF.h"
#include "PluginProcessor.h"

namespace ov
{
/** The meter's two scales: levels from -48 to 0 dB, boost from 0 to 24 dB. */
enum class MeterScale
{
    level,
    boost
};

/** The share of the meter well a reading fills, 0 to 1. */
float meterFraction (MeterScale scale, float valueDb);

/** The colour of the meter bar's zone that holds the reading. */
juce::Colour meterBarColour (MeterScale scale, float valueDb);

/** The numeric readout under the bar and its colour. */
struct MeterReadout
{
    juce::String text;
    juce::Colour colour;
};

MeterReadout meterReadout (MeterScale scale, float valueDb);

/** Where a logo image of the given size is drawn in the title bar: 24 px high, at most
        180 px wide keeping its aspect ratio, right edge at x = 452, vertically centred. */
juce::Rectangle<int> logoBounds (int imageWidth, int imageHeight);
} // namespace ov

/** The plug-in window: four knobs, a meter with its mode buttons and a preset panel that the
    "PRESETS" button opens on the right, widening the window from 560 to 760 px. */
class VolmiraEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    /** Which of the processor's readings the meter shows. */
    enum MeterMode : juce::int32
    {
        Input = 0,
        Boost = 1,
        Output = 2
    };

    explicit VolmiraEditor (VolmiraProcessor& p);
    ~VolmiraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Copies the reading chosen by the meter mode and repaints the window. */
    void timerCallback() override;

private:
    void setUpMeterButton (juce::TextButton& button, MeterMode mode);
    void togglePresets();
    void selectMeterMode (MeterMode mode);
    void showMeterMode(); // exactly one mode button is on: the one for meterMode

    /** The logo as drawn in the title bar: its silhouette in white, at its size there. */
    struct Logo
    {
        juce::Image silhouette;
        juce::Rectangle<int> area;
    };

    static Logo makeLogo();

    ov::MeterScale getMeterScale() const noexcept;
    void paintTitleBar (juce::Graphics& g) const;
    void paintMeter (juce::Graphics& g) const;
    void paintScale (juce::Graphics& g) const;

    VolmiraProcessor& processorRef;
    // Declared before every component so it outlives them all.
    OrvaneLAF laf;
    bool presetsVisible = false;
    juce::TextButton presetsButton { "PRESETS" };
    OVPresetPanel presetPanel;
    OVKnob inputKnob;
    OVKnob lookaheadKnob;
    OVKnob sensitivityKnob;
    OVKnob volumeKnob;
    MeterMode meterMode = Boost;
    juce::TextButton inButton { "IN" };
    juce::TextButton boostButton { "BOOST" };
    juce::TextButton outButton { "OUT" };
    float meterValueDb = 0.0f;
    const Logo logo = makeLogo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolmiraEditor)
};
