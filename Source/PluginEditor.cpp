#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/OVEditorLayout.h"
#include "editor/OVFonts.h"
#include "editor/OVPalette.h"
#include "params/OVParameterTable.h"
#include "presets/OVFactoryPresets.h"

#include <cmath>

namespace
{
// About 30 updates a second.
constexpr int meterIntervalMs = 33;

// One titled frame: a rounded body with a header strip that is rounded at the top only.
void ovDrawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, juce::Colour headerColour)
{
    using namespace ov::layout;

    const auto r = area.toFloat();
    const auto header = r.withHeight ((float) sectionHeaderHeight);

    g.setColour (ov::SECTION_BG);
    g.fillRoundedRectangle (r, sectionCorner);
    g.setColour (ov::BORDER);
    g.drawRoundedRectangle (r, sectionCorner, 1.0f);

    g.setColour (headerColour);
    g.fillRoundedRectangle (header, sectionCorner);
    g.fillRect (area.getX(), area.getY() + sectionHeaderHeight - sectionSquareEdge, area.getWidth(), sectionSquareEdge);

    g.setColour (ov::HDR_TEXT);
    g.setFont (ov::makeFont ("Trebuchet MS", 10.5f, juce::Font::bold));
    g.drawText (title, header, juce::Justification::centred, false);
}

OVMeter::Mode meterModeFor (VolmiraEditor::MeterMode mode) noexcept
{
    if (mode == VolmiraEditor::Input)
        return OVMeter::Mode::input;

    // A value outside the three modes shows as the output, as it always has.
    return mode == VolmiraEditor::Boost ? OVMeter::Mode::boost : OVMeter::Mode::output;
}
} // namespace

namespace ov
{
juce::Rectangle<int> logoBounds (int imageWidth, int imageHeight)
{
    using namespace layout;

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

    presetsButton.setColour (juce::TextButton::buttonColourId, ov::BUTTON);
    presetsButton.setColour (juce::TextButton::buttonOnColourId, ov::PRESETS_ON);
    presetsButton.setColour (juce::TextButton::textColourOffId, ov::LABEL);
    presetsButton.setColour (juce::TextButton::textColourOnId, ov::HDR_TEXT);
    presetsButton.setToggleable (true);
    presetsButton.onClick = [this]
    { togglePresets(); };
    addAndMakeVisible (presetsButton);

    presetPanel.init (processorRef.apvts, OVPresetLibrary::getDefaultFolder(), ov::factory::names());
    addAndMakeVisible (presetPanel);
    presetPanel.setVisible (false);

    inputKnob.init ("INPUT dB", processorRef.apvts, ov::params::inputGain.id, 1);
    lookaheadKnob.init ("LOOKAHEAD", processorRef.apvts, ov::params::lookahead.id, 1);
    sensitivityKnob.init ("SENSITIVITY", processorRef.apvts, ov::params::sensitivity.id, 0);
    volumeKnob.init ("VOLUME", processorRef.apvts, ov::params::outputVolume.id, 1);

    for (auto* knob : { &inputKnob, &lookaheadKnob, &sensitivityKnob, &volumeKnob })
        addAndMakeVisible (knob);

    // Before the mode buttons, which sit over its caption row.
    addAndMakeVisible (meter);
    setUpMeterButton (inButton, Input);
    setUpMeterButton (boostButton, Boost);
    setUpMeterButton (outButton, Output);
    showMeterMode();

    setSize (ov::layout::closedWidth, ov::layout::editorHeight);
    applyScale();
    startTimer (meterIntervalMs);
}

VolmiraEditor::~VolmiraEditor()
{
    // The laf member is destroyed before the Component base class, so the window must let go of it
    // here. JUCE asserts when a look and feel is deleted while still in use.
    setLookAndFeel (nullptr);
}

void VolmiraEditor::setUpMeterButton (juce::TextButton& button, MeterMode mode)
{
    button.setColour (juce::TextButton::buttonColourId, ov::BUTTON);
    button.setColour (juce::TextButton::buttonOnColourId, ov::HDR_BLUE);
    button.setColour (juce::TextButton::textColourOffId, ov::LABEL);
    button.setColour (juce::TextButton::textColourOnId, ov::HDR_TEXT);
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

    setSize (presetsVisible ? ov::layout::openWidth : ov::layout::closedWidth, ov::layout::editorHeight);
}

void VolmiraEditor::selectMeterMode (MeterMode mode)
{
    // No repaint here: the next timer tick brings the new reading and redraws.
    meterMode = mode;
    showMeterMode();
}

void VolmiraEditor::showMeterMode()
{
    // All three buttons are derived from meterMode on each call, so exactly one is lit for a valid
    // mode and no button needs to know about the others.
    meter.setMode (meterModeFor (meterMode));
    inButton.setToggleState (meterMode == Input, juce::dontSendNotification);
    boostButton.setToggleState (meterMode == Boost, juce::dontSendNotification);
    outButton.setToggleState (meterMode == Output, juce::dontSendNotification);
}

void VolmiraEditor::setScaleFactor (float newScale)
{
    if (! std::isfinite (newScale) || newScale <= 0.0f)
        return;

    hostScale = juce::jmin (newScale, maxHostScale);
    applyScale();
}

void VolmiraEditor::applyScale()
{
    // The host's scale and the zoom as one transform, which the wrappers read as the host's.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * (float) zoomPercent / 100.0f);
}

void VolmiraEditor::setZoomPercent (int percent)
{
    if (! ov::zoom::isChoice (percent))
        return;

    zoomPercent = percent;
    settings.setZoomPercent (percent);
    applyScale();

    // JUCE's LV2 wrapper asks its host for a new window size only when the editor's size
    // changes, not its transform: the size is changed there and back.
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        setSize (getWidth(), getHeight() + 1);
        setSize (getWidth(), getHeight() - 1);
    }
}

void VolmiraEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        createBackgroundMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

juce::PopupMenu VolmiraEditor::createBackgroundMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");

    for (const auto percent : ov::zoom::choices)
    {
        // The menu may outlive the window.
        auto choose = [editor = juce::Component::SafePointer<VolmiraEditor> (this), percent]
        {
            if (editor != nullptr)
                editor->setZoomPercent (percent);
        };

        menu.addItem (juce::String (percent) + "%", true, percent == zoomPercent, std::move (choose));
    }

    return menu;
}

void VolmiraEditor::resized()
{
    presetsButton.setBounds (ov::layout::presetsButton);

    // While hidden the panel keeps its last bounds, outside the closed window.
    if (presetsVisible)
        presetPanel.setBounds (ov::layout::presetPanel);

    inputKnob.setBounds (ov::layout::inputKnob);
    lookaheadKnob.setBounds (ov::layout::lookaheadKnob);
    sensitivityKnob.setBounds (ov::layout::sensitivityKnob);
    volumeKnob.setBounds (ov::layout::volumeKnob);
    // The whole section, so that the meter's caption and the well's border lie inside it.
    meter.setBounds (ov::layout::meterSection);
    inButton.setBounds (ov::layout::inButton);
    boostButton.setBounds (ov::layout::boostButton);
    outButton.setBounds (ov::layout::outButton);
}

void VolmiraEditor::timerCallback()
{
    // Stays null for a mode outside the enum, in which case the meter keeps the value last copied.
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

    // The audio thread writes these readings, so the value is loaded once and the meter works from
    // the editor's own copy.
    if (reading != nullptr)
        meterValueDb = reading->load();

    meter.setReading (meterValueDb);
    repaint();
}

void VolmiraEditor::paint (juce::Graphics& g)
{
    g.fillAll (ov::BG);
    paintTitleBar (g);

    ovDrawSection (g, ov::layout::controlsSection, "CONTROLS", ov::HDR_RED);
    ovDrawSection (g, ov::layout::meterSection, {}, ov::HDR_BLUE);
    ovDrawSection (g, ov::layout::outputSection, "OUTPUT", ov::HDR_GREEN);
}

void VolmiraEditor::paintTitleBar (juce::Graphics& g)
{
    using namespace ov::layout;

    g.setColour (ov::TITLE_BAR);
    g.fillRect (0, 0, getWidth(), titleBarHeight);
    g.setColour (ov::TITLE_LINE);
    g.fillRect (0, titleBarHeight - 1, getWidth(), 1);

    const auto titleFont = ov::makeFont ("Trebuchet MS", 16.0f, juce::Font::bold);
    g.setColour (ov::TITLE);
    g.setFont (titleFont);
    g.drawText ("VOLMIRA", titleArea, juce::Justification::centredLeft, true);

    const auto titleRight = (int) ov::getStringBounds (titleFont, "VOLMIRA").getRight();
    g.setColour (ov::LABEL_DIM);
    g.setFont (ov::makeFont ("Trebuchet MS", 9.5f, juce::Font::plain));
    g.drawText ("v" + juce::String (JucePlugin_VersionString),
                juce::Rectangle<float> ((float) titleRight + versionGap, 0.0f, versionWidth, (float) titleBarHeight),
                juce::Justification::centredLeft,
                true);

    paintLogo (g);
}

void VolmiraEditor::paintLogo (juce::Graphics& g)
{
    if (! logo.image.isValid())
        return;

    // The logo's place in device pixels: the silhouette is made at that size, so that it is drawn
    // pixel for pixel, as sharp at 2x as at 1x. Scaling the image through its alpha on every
    // repaint would cost more than the rest of the window; it is done again only when the scale
    // changes.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceArea = (logo.area.toFloat() * scale).getSmallestIntegerContainer();

    if (! juce::approximatelyEqual (scale, logo.silhouetteScale))
    {
        logo.silhouette = juce::Image (juce::Image::ARGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
        juce::Graphics silhouette (logo.silhouette);
        silhouette.setColour (ov::LOGO);
        silhouette.drawImage (logo.image, 0, 0, deviceArea.getWidth(), deviceArea.getHeight(), 0, 0, logo.image.getWidth(), logo.image.getHeight(), true);
        logo.silhouetteScale = scale;
    }

    // An image is drawn with the colour's opacity; the silhouette already has the logo's colour.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setColour (ov::LOGO);
    g.drawImageAt (logo.silhouette, deviceArea.getX(), deviceArea.getY());
}

VolmiraEditor::Logo VolmiraEditor::makeLogo()
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    if (! image.isValid())
        return {};

    return { image, ov::logoBounds (image.getWidth(), image.getHeight()), {}, 0.0f };
}
