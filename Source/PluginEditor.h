#pragma once

#include "PluginProcessor.h"
#include "editor/OVEditorSettings.h"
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
    "PRESETS" button opens on the right, widening the window from 560 to 760 px. It is laid out
    in those editor pixels and drawn at the scale it is shown at: the host's (or the desktop's)
    times the user's zoom, which a right-click on the window's background chooses. */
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

    /** Takes the host's scale for the window (a VST3 host's content scale, an LV2 host's scale
        factor, Windows' DPI); the window is shown at that times the zoom. Values that are not
        finite and above zero are ignored, and scales above maxHostScale taken as that. */
    void setScaleFactor (float newScale) override;
    static constexpr float maxHostScale = 8.0f;

    /** A right-click (or Ctrl-click) on the window's background opens the background menu. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The background menu: the zoom choices, the one in use ticked; choosing one zooms this
        window and remembers the choice for the windows opened after it. */
    juce::PopupMenu createBackgroundMenu();

    /** The zoom this window is shown at, in percent of the host's scale. */
    int getZoomPercent() const noexcept { return zoomPercent; }

    /** Copies the reading that the meter mode chooses, hands it to the meter and repaints the
        window. */
    void timerCallback() override;

private:
    void setUpMeterButton (juce::TextButton& button, MeterMode mode);
    void togglePresets();
    void selectMeterMode (MeterMode mode);
    void showMeterMode(); // on the meter, and as the one mode button that is on
    void setZoomPercent (int percent);
    void applyScale();

    /** The logo: the image, where the title bar shows it, and its silhouette in the logo's
        colour, made in device pixels for the scale it was last drawn at. */
    struct Logo
    {
        juce::Image image;
        juce::Rectangle<int> area;
        juce::Image silhouette;
        float silhouetteScale = 0.0f;
    };

    static Logo makeLogo();

    void paintTitleBar (juce::Graphics& g);
    void paintLogo (juce::Graphics& g);

    VolmiraProcessor& processorRef;
    OVEditorSettings settings;
    float hostScale = 1.0f;
    int zoomPercent = settings.getZoomPercent();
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
    Logo logo = makeLogo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolmiraEditor)
};
