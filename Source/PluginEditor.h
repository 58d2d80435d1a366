#pragma once

#include "PluginProcessor.h"
#include "editor/OVKnob.h"
#include "editor/OVMeter.h"
#include "editor/OVPresetPanel.h"
#include "editor/OrvaneLAF.h"

namespace ov
{
/** Where a logo image of the given size is drawn in the title bar: ov::layout::logoHeight
    high, at most logoMaxWidth wide keeping its aspect ratio, right edge at logoRight,
    vertically centred. */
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

    /** Copies the reading that the meter mode chooses, hands it to the meter and repaints the
        window. */
    void timerCallback() override;

private:
    void setUpMeterButton (juce::TextButton& button, MeterMode mode);
    void togglePresets();
    void selectMeterMode (MeterMode mode);
    void showMeterMode(); // on the meter, and as the one mode button that is on

    /** The logo as drawn in the title bar: its silhouette in white, at its size there. */
    struct Logo
    {
        juce::Image silhouette;
        juce::Rectangle<int> area;
    };

    static Logo makeLogo();

    void paintTitleBar (juce::Graphics& g) const;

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
    float meterValueDb = 0.0f; // the reading last copied by the timer
    OVMeter meter;
    juce::TextButton inButton { "IN" };
    juce::TextButton boostButton { "BOOST" };
    juce::TextButton outButton { "OUT" };
    const Logo logo = makeLogo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolmiraEditor)
};
