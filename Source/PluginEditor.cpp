#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/OVEditorLayout.h"
#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

namespace
{
constexpr int closedWidth = 560;
constexpr int openWidth = 760;
constexpr int editorHeight = 180;
constexpr int meterIntervalMs = 33;

const juce::Rectangle<int> presetPanelBounds { 560, 0, 200, 180 };
const juce::Rectangle<int> inputKnobBounds { 8, 68, 80, 102 };
const juce::Rectangle<int> lookaheadKnobBounds { 88, 68, 80, 102 };
const juce::Rectangle<int> sensitivityKnobBounds { 168, 68, 80, 102 };
const juce::Rectangle<int> volumeKnobBounds { 466, 68, 86, 102 };

const juce::Colour buttonColour { 0xff2a2a2e };
const juce::Colour titleBarColour { 0xff1c1c20 };
const juce::Colour titleLineColour { 0xff383838 };
const juce::Colour meterWellColour { 0xff1a1a1e };
const juce::Colour meterGreen { 0xff29ae47 };
const juce::Colour meterAmber { 0xffda991a };
const juce::Colour meterOrange { 0xffda521a };
const juce::Colour meterRed { 0xffcc2222 };

constexpr int titleBarHeight = 40;
const juce::Rectangle<float> titleArea { 10.0f, 0.0f, 400.0f, 40.0f };
constexpr float versionGap = 20.0f;
constexpr float versionWidth = 60.0f;

constexpr int logoHeight = 24;
constexpr int logoMaxWidth = 180;
constexpr int logoRight = 452;

constexpr float sectionCorner = 3.0f;
constexpr int sectionHeaderHeight = 18;
constexpr int sectionSquareEdge = 4;
const juce::Rectangle<int> controlsSection { 4, 44, 248, 132 };
const juce::Rectangle<int> meterSection { 256, 44, 202, 132 };
const juce::Rectangle<int> outputSection { 462, 44, 94, 132 };

const juce::Rectangle<float> meterLabelArea { 260.0f, 44.0f, 60.0f, 18.0f };
const juce::Rectangle<float> meterWell { 266.0f, 82.0f, 182.0f, 74.0f };
constexpr float meterWellCorner = 3.0f;
constexpr float meterBarCorner = 2.0f;
constexpr float meterBarMaxWidth = 180.0f;
constexpr float meterBarMinFraction = 0.001f;
const juce::Rectangle<float> readoutArea { 266.0f, 138.0f, 182.0f, 18.0f };

constexpr float levelFloorDb = -48.0f;
constexpr float boostRangeDb = 24.0f;

constexpr int tickLength = 5;
constexpr float tickTextTop = 88.0f;
constexpr float tickTextHeight = 10.0f;
const std::initializer_list<float> boostTicks { 6.0f, 12.0f, 18.0f };
const std::initializer_list<float> levelTicks { -36.0f, -24.0f, -12.0f, -6.0f };

// One titled frame: a rounded body with a header strip that is rounded at the top only.
void ovDrawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, juce::Colour headerColour)
{
    const auto r = area.toFloat();
    const auto header = r.withHeight ((float) sectionHeaderHeight);

    g.setColour (ov::SECTION_BG);
    g.fillRoundedRectangle (r, sectionCorner);
    g.setColour (ov::BORDER);
    g.drawRoundedRectangle (r, sectionCorner, 1.0f);

    g.setColour (headerColour);
    g.fillRoundedRectangle (header, sectionCorner);
    g.fillRect (area.getX(), area.getY() + sectionHeaderHeight - sectionSquareEdge, area.getWidth(), sectionSquareEdge);

    g.setColour (juce::Colours::white);
    g.setFont (ov::makeFont ("Trebuchet MS", 10.5f, juce::Font::bold));
    g.drawText (title, header, juce::Justification::centred, false);
}
} // namespace

namespace ov
{
float meterFraction (MeterScale scale, float valueDb)
{
    if (scale == MeterScale::boost)
        return juce::jlimit (0.0f, 1.0f, valueDb / boostRangeDb);

    if (valueDb < levelFloorDb)
        return 0.0f;

    return (juce::jmin (valueDb, 0.0f) - levelFloorDb) / -levelFloorDb;
}

juce::Colour meterBarColour (MeterScale scale, float valueDb)
{
    if (scale == MeterScale::boost)
        return valueDb < 6.0f ? meterGreen : (valueDb < 12.0f ? meterAmber : meterOrange);

    return valueDb < -12.0f ? meterGreen : (valueDb < -3.0f ? meterAmber : meterRed);
}

MeterReadout meterReadout (MeterScale scale, float valueDb)
{
    const auto number = juce::String (valueDb, 1) + " dB";

    if (scale == MeterScale::boost)
        return { "+" + number, ov::VALUE };

    return { valueDb <= levelFloorDb ? juce::String ("-inf") : number,
             valueDb >= -3.0f ? meterRed : ov::VALUE };
}

juce::Rectangle<int> logoBounds (int imageWidth, int imageHeight)
{
    const auto scaledWidth = (int) ((float) logoHeight * (float) imageWidth / (float) imageHeight);
    const auto tooWide = scaledWidth > logoMaxWidth;
    const auto drawWidth = tooWide ? logoMaxWidth : scaledWidth;
    const auto drawHeight = tooWide ? (int) ((double) (logoHeight * logoMaxWidth) / scaledWidth) : logoHeight;

    return { logoRight - drawWidth, (titleBarHeight - drawHeight) / 2, drawWidth, drawHeight };
}
} // namespace ov

VolmiraEditor::VolmiraEditor (VolmiraProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
{
    setLookAndFeel (&laf);

    presetsButton.setColour (juce::TextButton::buttonColourId, buttonColour);
    presetsButton.setColour (juce::TextButton::buttonOnColourId, ov::KNOB_ARC.withAlpha ((juce::uint8) 0x80));
    presetsButton.setColour (juce::TextButton::textColourOffId, ov::LABEL);
    presetsButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    presetsButton.setToggleable (true);
    presetsButton.onClick = [this]
    { togglePresets(); };
    addAndMakeVisible (presetsButton);

    presetPanel.init (processorRef.apvts, OVPresetLibrary::getDefaultFolder(), juce::StringArray());
    addAndMakeVisible (presetPanel);
    presetPanel.setVisible (false);

    inputKnob.init ("INPUT dB", processorRef.apvts, "inputGain", 1);
    lookaheadKnob.init ("LOOKAHEAD", processorRef.apvts, "lookahead", 1);
    sensitivityKnob.init ("SENSITIVITY", processorRef.apvts, "sensitivity", 0);
    volumeKnob.init ("VOLUME", processorRef.apvts, "outputVolume", 1);

    for (auto* knob : { &inputKnob, &lookaheadKnob, &sensitivityKnob, &volumeKnob })
        addAndMakeVisible (knob);

    setUpMeterButton (inButton, Input);
    setUpMeterButton (boostButton, Boost);
    setUpMeterButton (outButton, Output);
    showMeterMode();

    setSize (closedWidth, editorHeight);
    startTimer (meterIntervalMs);
}

VolmiraEditor::~VolmiraEditor()
{
    setLookAndFeel (nullptr);
}

void VolmiraEditor::setUpMeterButton (juce::TextButton& button, MeterMode mode)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::buttonOnColourId, ov::HDR_BLUE);
    button.setColour (juce::TextButton::textColourOffId, ov::LABEL);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button.setToggleable (true);
    button.onClick = [this, mode]
    { selectMeterMode (mode); };
    addAndMakeVisible (button);
}

void VolmiraEditor::togglePresets()
{
    presetsVisible = ! presetsVisible;
    presetsButton.setToggleState (presetsVisible, juce::dontSendNotification);
    presetPanel.setVisible (presetsVisible);

    if (presetsVisible)
        presetPanel.refresh();

    setSize (presetsVisible ? openWidth : closedWidth, editorHeight);
}

void VolmiraEditor::selectMeterMode (MeterMode mode)
{
    // No repaint here: the next timer tick brings the new reading and redraws.
    meterMode = mode;
    showMeterMode();
}

void VolmiraEditor::showMeterMode()
{
    inButton.setToggleState (meterMode == Input, juce::dontSendNotification);
    boostButton.setToggleState (meterMode == Boost, juce::dontSendNotification);
    outButton.setToggleState (meterMode == Output, juce::dontSendNotification);
}

void VolmiraEditor::resized()
{
    presetsButton.setBounds (ov::layout::presetsButton);

    // While hidden the panel keeps its last bounds, outside the closed window.
    if (presetsVisible)
        presetPanel.setBounds (presetPanelBounds);

    inputKnob.setBounds (inputKnobBounds);
    lookaheadKnob.setBounds (lookaheadKnobBounds);
    sensitivityKnob.setBounds (sensitivityKnobBounds);
    volumeKnob.setBounds (volumeKnobBounds);
    inButton.setBounds (ov::layout::inButton);
    boostButton.setBounds (ov::layout::boostButton);
    outButton.setBounds (ov::layout::outButton);
}

void VolmiraEditor::timerCallback()
{
    const std::atomic<float>* reading = nullptr;

    switch (meterMode)
    {
        case Input:
            reading = &processorRef.inputLevelDb;
            break;
        case Boost:
            reading = &processorRef.boostDb;
            break;
        case Output:
            reading = &processorRef.outputLevelDb;
            break;
        default:
            break;
    }

    if (reading != nullptr)
        meterValueDb = reading->load();

    repaint();
}

ov::MeterScale VolmiraEditor::getMeterScale() const noexcept
{
    return meterMode == Boost ? ov::MeterScale::boost : ov::MeterScale::level;
}

void VolmiraEditor::paint (juce::Graphics& g)
{
    g.fillAll (ov::BG);
    paintTitleBar (g);

    ovDrawSection (g, controlsSection, "CONTROLS", ov::HDR_RED);
    ovDrawSection (g, meterSection, {}, ov::HDR_BLUE);
    ovDrawSection (g, outputSection, "OUTPUT", ov::HDR_GREEN);

    paintMeter (g);
}

void VolmiraEditor::paintTitleBar (juce::Graphics& g) const
{
    g.setColour (titleBarColour);
    g.fillRect (0, 0, getWidth(), titleBarHeight);
    g.setColour (titleLineColour);
    g.fillRect (0, titleBarHeight - 1, getWidth(), 1);

    const auto titleFont = ov::makeFont ("Trebuchet MS", 16.0f, juce::Font::bold);
    g.setColour (ov::TITLE);
    g.setFont (titleFont);
    g.drawText ("VOLMIRA", titleArea, juce::Justification::centredLeft, true);

    const auto titleRight = (int) ov::getStringBounds (titleFont, "VOLMIRA").getRight();
    g.setColour (ov::LABEL.withAlpha ((juce::uint8) 0x99));
    g.setFont (ov::makeFont ("Trebuchet MS", 9.5f, juce::Font::plain));
    g.drawText ("v" + juce::String (JucePlugin_VersionString),
                juce::Rectangle<float> ((float) titleRight + versionGap, 0.0f, versionWidth, (float) titleBarHeight),
                juce::Justification::centredLeft,
                true);

    // Opaque white, as the silhouette was drawn: an image is drawn with the colour's opacity.
    g.setColour (juce::Colours::white);
    g.drawImageAt (logo.silhouette, logo.area.getX(), logo.area.getY());
}

VolmiraEditor::Logo VolmiraEditor::makeLogo()
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    if (! image.isValid())
        return {};

    // Only the logo's alpha channel is drawn, filled with white. Scaling the image through its
    // alpha on every repaint would cost more than the rest of the window; it is done once here.
    const auto area = ov::logoBounds (image.getWidth(), image.getHeight());
    juce::Image silhouette (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (silhouette);
    g.setColour (juce::Colours::white);
    g.drawImage (image, 0, 0, area.getWidth(), area.getHeight(), 0, 0, image.getWidth(), image.getHeight(), true);
    return { silhouette, area };
}

void VolmiraEditor::paintMeter (juce::Graphics& g) const
{
    const auto scale = getMeterScale();

    g.setColour (juce::Colours::white);
    g.setFont (ov::makeFont ("Trebuchet MS", 10.5f, juce::Font::bold));
    g.drawText (meterMode == Input ? "INPUT" : (meterMode == Boost ? "BOOST" : "OUTPUT"),
                meterLabelArea,
                juce::Justification::centredLeft,
                false);

    g.setColour (meterWellColour);
    g.fillRoundedRectangle (meterWell, meterWellCorner);
    g.setColour (ov::BORDER);
    g.drawRoundedRectangle (meterWell, meterWellCorner, 1.0f);

    const auto fraction = ov::meterFraction (scale, meterValueDb);

    if (fraction > meterBarMinFraction)
    {
        g.setColour (ov::meterBarColour (scale, meterValueDb));
        g.fillRoundedRectangle (meterWell.reduced (1.0f).withWidth (meterBarMaxWidth * fraction), meterBarCorner);
    }

    paintScale (g);

    const auto readout = ov::meterReadout (scale, meterValueDb);
    g.setColour (readout.colour);
    g.setFont (ov::makeFont ("Arial", 13.0f, juce::Font::plain));
    g.drawText (readout.text, readoutArea, juce::Justification::centredRight, false);
}

void VolmiraEditor::paintScale (juce::Graphics& g) const
{
    const auto scale = getMeterScale();
    const auto boost = scale == ov::MeterScale::boost;
    const auto textWidth = boost ? 20.0f : 24.0f;
    const auto& ticks = boost ? boostTicks : levelTicks;
    const auto wellX = (int) meterWell.getX();
    const auto wellY = (int) meterWell.getY();

    g.setFont (ov::makeFont ("Arial", 8.5f, juce::Font::plain));

    for (const auto tick : ticks)
    {
        const auto x = wellX + (int) std::floor (meterWell.getWidth() * ov::meterFraction (scale, tick));

        g.setColour (ov::BORDER.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (x, wellY, 1, tickLength);
        g.setColour (ov::LABEL);
        g.drawText (juce::String ((int) tick),
                    juce::Rectangle<float> ((float) x - textWidth * 0.5f, tickTextTop, textWidth, tickTextHeight),
                    juce::Justification::centred,
                    false);
    }
}
