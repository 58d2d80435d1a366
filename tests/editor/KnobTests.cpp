/*
 * Checks the knob in two ways. The drawing tests paint it through the look and feel straight into
 * an image and compare single pixels with palette colours. The fixture tests attach a real knob to
 * a processor parameter and check its layout, its value text and the flow in both directions
 * between the parameter and the slider with its value box. In those tests makeKnob has to run
 * before the knob's parts are looked at.
 */
#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "editor/OVKnob.h"
#include "editor/OVPalette.h"
#include "editor/OrvaneLAF.h"

#include <cmath>

namespace
{
using guitest::coloursMatch;

// The sweep runs clockwise from 216 to 504 degrees, 288 in all. Its middle is 2 pi, straight up,
// and the 72 degrees left open are centred on six o'clock.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
const juce::Colour canvas { 0xff000000 };

/** A knob drawn by the look and feel into a fresh image of the given size. */
juce::Image drawKnob (int width, int height, float sliderPos)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (canvas);

    OrvaneLAF laf;
    juce::Slider unused;
    laf.drawRotarySlider (g, 0, 0, width, height, sliderPos, startAngle, endAngle, unused);
    return image;
}

/** The pixel at distance r from (cx, cy) in the direction of a rotary angle (0 = up, clockwise). */
juce::Colour pixelAtAngle (const juce::Image& image, float cx, float cy, float r, float angle)
{
    // A pixel's centre lies half a pixel past its index, so the half is taken off before rounding:
    // a point at x = 78.5 belongs to pixel 78.
    return image.getPixelAt (juce::roundToInt (cx + r * std::sin (angle) - 0.5f),
                             juce::roundToInt (cy - r * std::cos (angle) - 0.5f));
}

TEST (GuiKnobDrawing, ValueArcCoversTheTrackUpToTheSliderPosition)
{
    // 100 x 100: centre (50, 50), track radius 46.
    const auto atStart = drawKnob (100, 100, 0.0f);
    const auto atEnd = drawKnob (100, 100, 1.0f);
    const auto halfway = drawKnob (100, 100, 0.5f);

    // The inset of 0.2 rad is about 9 px along the track, which keeps the outer samples off the
    // ends of the arc.
    for (const auto angle : { startAngle + 0.2f, juce::MathConstants<float>::twoPi, endAngle - 0.2f })
    {
        SCOPED_TRACE (angle);
        EXPECT_TRUE (coloursMatch (pixelAtAngle (atStart, 50, 50, 46, angle), ov::KNOB_TRACK, 8));
        EXPECT_TRUE (coloursMatch (pixelAtAngle (atEnd, 50, 50, 46, angle), ov::KNOB_ARC, 8));
    }

    // At 0.5 the value arc ends at the top, so a sample near the start shows the arc and one near
    // the end still shows the bare track.
    EXPECT_TRUE (coloursMatch (pixelAtAngle (halfway, 50, 50, 46, startAngle + 0.3f), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (pixelAtAngle (halfway, 50, 50, 46, endAngle - 0.3f), ov::KNOB_TRACK, 8));

    // The gap at six o'clock stays empty.
    EXPECT_TRUE (coloursMatch (atEnd.getPixelAt (50, 96), canvas));
}

TEST (GuiKnobDrawing, PointerTurnsWithTheValueOverTheBody)
{
    // Body radius 46 * 0.62 = 28.52; the pointer runs from 2 px inside its edge towards the centre.
    const auto pointer = ov::KNOB_BODY.overlaidWith (juce::Colour (0xe6ffffff));

    struct Case
    {
        float sliderPos, angle;
    };

    for (const auto c : { Case { 0.0f, startAngle }, Case { 0.5f, juce::MathConstants<float>::twoPi }, Case { 1.0f, endAngle } })
    {
        SCOPED_TRACE (c.sliderPos);
        const auto image = drawKnob (100, 100, c.sliderPos);

        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 20, c.angle), pointer, 12));
        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 20, c.angle + juce::MathConstants<float>::pi), ov::KNOB_BODY));
        // A quarter turn away from the pointer, this sample at 28.5 px falls on the edge of the
        // body without touching the pointer.
        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 28.5f, c.angle + juce::MathConstants<float>::halfPi), ov::KNOB_RING, 40));
    }
}

TEST (GuiKnobDrawing, NonSquareAreaFitsTheSmallerSideAndCentres)
{
    // 160 x 80: centre (80, 40), track radius 36.
    const auto image = drawKnob (160, 80, 1.0f);

    EXPECT_TRUE (coloursMatch (image.getPixelAt (80, 40 - 36), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 80, 40, 36, startAngle + 0.2f), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80, 40), ov::KNOB_BODY));
    // The body radius is 36 * 0.62 = 22.32 here, so 18 px out is still body, while 40 px out is
    // past the track. A knob fitted to the width would cover both canvas samples below.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 - 18, 40), ov::KNOB_BODY));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 - 40, 40), canvas));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 + 40, 40), canvas));
}

class GuiKnob : public ::testing::Test
{
protected:
    OVKnob& makeKnob (const juce::String& paramID)
    {
        knob.init ("CAPTION", processor.apvts, paramID, 1);
        knob.setSize (80, 102);
        return knob;
    }

    juce::Slider& slider() { return *guitest::findChild<juce::Slider> (knob); }
    // Finds the label by the text that makeKnob passes to init, so the two strings must stay the
    // same.
    juce::Label& caption() { return *guitest::findChild<juce::Label> (knob, "CAPTION"); }
    juce::Label& valueBox() { return *guitest::findChild<juce::Label> (slider()); }

    // Declared before the knob so that it is destroyed after it: the knob is attached to this
    // processor's parameters.
    VolmiraProcessor processor;
    OVKnob knob;
};

TEST_F (GuiKnob, CaptionTakesTheTopFourteenPixels)
{
    makeKnob ("lookahead");

    EXPECT_EQ (caption().getBounds(), juce::Rectangle<int> (0, 0, 80, 14));
    EXPECT_EQ (slider().getBounds(), juce::Rectangle<int> (0, 14, 80, 88));

    // With less height than the caption's 14 px, the caption takes all 10 and the slider gets 0,
    // not -4.
    knob.setSize (80, 10);
    EXPECT_EQ (caption().getHeight(), 10);
    EXPECT_EQ (slider().getHeight(), 0);
}

TEST_F (GuiKnob, ValueBoxShowsTheParameterTextAndUnit)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    for (const auto c : { Case { "lookahead", 10.0f, "10.0 ms" }, Case { "inputGain", -3.5f, "-3.5 dB" }, Case { "sensitivity", 7.0f, "7" }, Case { "outputVolume", 2.5f, "2.5 dB" } })
    {
        SCOPED_TRACE (c.id);
        OVKnob other;
        other.init ("CAPTION", processor.apvts, c.id, 3);
        // Set after init, so the text has to follow a change and not merely show the value the
        // knob started with.
        testing_support::setParameter (processor.apvts, c.id, c.value);

        auto& box = *guitest::findChild<juce::Label> (*guitest::findChild<juce::Slider> (other));
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_TRUE (box.isEditable());
    }
}

TEST_F (GuiKnob, TypedValueSetsTheParameterAndDoubleClickRestoresTheDefault)
{
    makeKnob ("inputGain");
    valueBox().setText ("-7.5 dB", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -7.5f);

    // The typed value lands on a step of the parameter: -4.24 becomes -4.0, the nearest half
    // decibel, while -7.5 above is kept as typed.
    valueBox().setText ("-4.24", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -4.0f);

    slider().mouseDoubleClick (guitest::makeMouseEvent (slider(), { 40.0f, 30.0f }, 2));
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), 0.0f);
}

TEST_F (GuiKnob, FollowsParameterChangesFromElsewhere)
{
    makeKnob ("outputVolume");
    // The change goes to the parameter and not to the slider, so the slider reaches -12 only if
    // the knob follows its parameter.
    testing_support::setParameter (processor.apvts, "outputVolume", -12.0f);
    EXPECT_DOUBLE_EQ (slider().getValue(), -12.0);
}
} // namespace
