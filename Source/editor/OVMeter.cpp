/*
 * Draws a horizontal meter whose mode decides the scale, the ticks, the colours and the number
 * format. The setters only store the mode and the reading, and paint works everything out from
 * those two, so asking for a repaint is left to the caller. The bar, the ticks and the number
 * share the well, so they are painted in that order, each over the one before.
 */
#include "editor/OVMeter.h"

#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

namespace
{
// In the meter's own pixels, from its top-left corner.
const juce::Rectangle<float> captionArea { 4.0f, 0.0f, 60.0f, 18.0f };
const juce::Rectangle<float> well { 10.0f, 38.0f, 182.0f, 74.0f };
const juce::Rectangle<float> readoutArea { 10.0f, 94.0f, 182.0f, 18.0f };
constexpr float tickTextTop = 44.0f;

constexpr float wellCorner = 3.0f;
constexpr float barCorner = 2.0f;
// The well's 182 px less the 1 px that paintBar takes off each side, so a change to the well's
// width has to be made here too.
constexpr float barMaxWidth = 180.0f;
// Narrower bars would be a faint smear at the well's left edge.
constexpr float barMinFraction = 0.001f;
constexpr int tickLength = 5;
constexpr float tickTextHeight = 10.0f;

constexpr float levelFloorDb = -48.0f;
constexpr float boostRangeDb = 24.0f;
constexpr float levelLoudDb = -3.0f;

// Initializer lists have one type whatever their length, so paintScale can choose between three
// and four ticks in one conditional expression.
const std::initializer_list<float> boostTicks { 6.0f, 12.0f, 18.0f };
const std::initializer_list<float> levelTicks { -36.0f, -24.0f, -12.0f, -6.0f };

bool isBoost (OVMeter::Mode mode) noexcept
{
    return mode == OVMeter::Mode::boost;
}

const char* captionOf (OVMeter::Mode mode) noexcept
{
    if (mode == OVMeter::Mode::input)
        return "INPUT";

    return isBoost (mode) ? "BOOST" : "OUTPUT";
}

/** The share of the well's width that a reading fills on the mode's scale, 0 to 1. */
float fractionOf (OVMeter::Mode mode, float valueDb) noexcept
{
    // A boost of 12 dB gives 12 / 24 = 0.5; readings outside 0 to 24 dB stop at the ends.
    if (isBoost (mode))
        return juce::jlimit (0.0f, 1.0f, valueDb / boostRangeDb);

    if (valueDb < levelFloorDb)
        return 0.0f;

    // A level of -12 dB gives (-12 + 48) / 48 = 0.75, and levels above 0 dB fill the well without
    // running past it.
    return (juce::jmin (valueDb, 0.0f) - levelFloorDb) / -levelFloorDb;
}

/** The colour of the scale's zone that holds the reading. */
juce::Colour barColourOf (OVMeter::Mode mode, float valueDb) noexcept
{
    if (isBoost (mode))
        return valueDb < 6.0f ? ov::METER_GREEN : (valueDb < 12.0f ? ov::METER_AMBER : ov::METER_ORANGE);

    return valueDb < -12.0f ? ov::METER_GREEN : (valueDb < levelLoudDb ? ov::METER_AMBER : ov::METER_RED);
}

juce::String readoutTextOf (OVMeter::Mode mode, float valueDb)
{
    const auto number = juce::String (valueDb, 1) + " dB";

    if (isBoost (mode))
        return "+" + number;

    // At the floor the bar is empty, so the number reads "-inf" there rather than -48.0 dB.
    return valueDb <= levelFloorDb ? juce::String ("-inf") : number;
}

juce::Colour readoutColourOf (OVMeter::Mode mode, float valueDb) noexcept
{
    // A level turns red at the same -3 dB as the bar does; a boost keeps the normal colour.
    return ! isBoost (mode) && valueDb >= levelLoudDb ? ov::METER_RED : ov::VALUE;
}
} // namespace

OVMeter::OVMeter()
{
    // Clicks go through to the editor and the mode buttons over the meter.
    setInterceptsMouseClicks (false, false);
}

void OVMeter::setMode (Mode newMode) noexcept
{
    mode = newMode;
}

void OVMeter::setReading (float newValueDb)
{
    valueDb = newValueDb;
}

void OVMeter::paint (juce::Graphics& g)
{
    g.setColour (ov::HDR_TEXT);
    g.setFont (ov::makeFont ("Trebuchet MS", 10.5f, juce::Font::bold));
    g.drawText (captionOf (mode), captionArea, juce::Justification::centredLeft, false);

    g.setColour (ov::METER_WELL);
    g.fillRoundedRectangle (well, wellCorner);
    g.setColour (ov::BORDER);
    g.drawRoundedRectangle (well, wellCorner, 1.0f);

    paintBar (g);
    paintScale (g);
    paintReadout (g);
}

void OVMeter::paintBar (juce::Graphics& g) const
{
    const auto fraction = fractionOf (mode, valueDb);

    if (fraction <= barMinFraction)
        return;

    g.setColour (barColourOf (mode, valueDb));
    g.fillRoundedRectangle (well.reduced (1.0f).withWidth (barMaxWidth * fraction), barCorner);
}

void OVMeter::paintScale (juce::Graphics& g) const
{
    const auto textWidth = isBoost (mode) ? 20.0f : 24.0f;
    const auto wellX = (int) well.getX();
    const auto wellY = (int) well.getY();

    g.setFont (ov::makeFont ("Arial", 8.5f, juce::Font::plain));

    for (const auto tick : isBoost (mode) ? boostTicks : levelTicks)
    {
        // Ticks are placed on the well's full width while the bar is inset by 1 px, yet the two
        // meet: at 12 dB of boost the tick is at 10 + 91 = 101 and the bar ends at 11 + 90 = 101.
        const auto x = wellX + (int) std::floor (well.getWidth() * fractionOf (mode, tick));

        g.setColour (ov::METER_TICK);
        g.fillRect (x, wellY, 1, tickLength);
        g.setColour (ov::LABEL);
        g.drawText (juce::String ((int) tick),
                    juce::Rectangle<float> ((float) x - textWidth * 0.5f, tickTextTop, textWidth, tickTextHeight),
                    juce::Justification::centred,
                    false);
    }
}

void OVMeter::paintReadout (juce::Graphics& g) const
{
    g.setColour (readoutColourOf (mode, valueDb));
    g.setFont (ov::makeFont ("Arial", 13.0f, juce::Font::plain));
    g.drawText (readoutTextOf (mode, valueDb), readoutArea, juce::Justification::centredRight, false);
}
