/*
 * Checks the plugin's look and behaviour by drawing or laying out real components and comparing
 * pixels, bounds, texts and parameter values with worked-out numbers. The tests go from the parts
 * to the whole: the rotary knob drawn into an image, one knob bound to a parameter, the plain
 * functions for meter and logo geometry, then the full editor. Editor tests drive the window
 * through clicks on buttons found by their text, set the processor's readings directly, and call
 * the timer callback themselves before painting, because the drawn meter reading changes only at a
 * tick. Colour and fraction rules are pinned with literal values in the table tests, so the bar
 * tests can use the same functions as their reference.
 */
#include "BinaryData.h"
#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "editor/OVPalette.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
using guitest::coloursMatch;

// Angles are in radians clockwise from twelve o'clock. The sweep runs from 1.2 pi (216 degrees) to
// 2.8 pi (504, the same direction as 144), so it covers 288 degrees, its midpoint is exactly 2 pi
// (straight up), and a 72 degree gap is left around six o'clock.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
// The backdrop is opaque black, so a pixel that still has this colour was not touched by the knob
// drawing.
const juce::Colour canvas { 0xff000000 };

/** A knob drawn by the look and feel into a fresh image of the given size. */
juce::Image drawKnob (int width, int height, float sliderPos)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (canvas);

    OrvaneLAF laf;
    // The drawing call needs a slider reference, but the position and both angles are passed
    // beside it, so a default slider is enough.
    juce::Slider unused;
    laf.drawRotarySlider (g, 0, 0, width, height, sliderPos, startAngle, endAngle, unused);
    return image;
}

/** The pixel at distance r from (cx, cy) in the direction of a rotary angle (0 = up, clockwise). */
juce::Colour pixelAtAngle (const juce::Image& image, float cx, float cy, float r, float angle)
{
    // Pixel n spans n to n + 1 with its centre at n + 0.5, so half a pixel is taken off before
    // rounding to get the pixel whose centre is nearest. With centre (50, 50), r = 46 and the
    // angle startAngle + 0.2, the point is about (16.1, 81.1), which gives pixel (16, 81).
    return image.getPixelAt (juce::roundToInt (cx + r * std::sin (angle) - 0.5f),
                             juce::roundToInt (cy - r * std::cos (angle) - 0.5f));
}

TEST (GuiKnobDrawing, ValueArcCoversTheTrackUpToTheSliderPosition)
{
    // 100 x 100: centre (50, 50), track radius 46.
    const auto atStart = drawKnob (100, 100, 0.0f);
    const auto atEnd = drawKnob (100, 100, 1.0f);
    const auto halfway = drawKnob (100, 100, 0.5f);

    // The samples stay 0.2 radians inside both ends of the sweep, so the way the stroke ends there
    // cannot affect the result. The same three points must be all track at position 0 and all arc
    // at position 1.
    for (const auto angle : { startAngle + 0.2f, juce::MathConstants<float>::twoPi, endAngle - 0.2f })
    {
        SCOPED_TRACE (angle);
        EXPECT_TRUE (coloursMatch (pixelAtAngle (atStart, 50, 50, 46, angle), ov::KNOB_TRACK, 8));
        EXPECT_TRUE (coloursMatch (pixelAtAngle (atEnd, 50, 50, 46, angle), ov::KNOB_ARC, 8));
    }

    // At position 0.5 the arc ends straight up, so a point near the start is already filled while
    // one near the end still shows the track.
    EXPECT_TRUE (coloursMatch (pixelAtAngle (halfway, 50, 50, 46, startAngle + 0.3f), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (pixelAtAngle (halfway, 50, 50, 46, endAngle - 0.3f), ov::KNOB_TRACK, 8));

    // The gap at six o'clock stays empty.
    EXPECT_TRUE (coloursMatch (atEnd.getPixelAt (50, 96), canvas));
}

// Each position is sampled in three directions, which pins down both where the pointer is and
// where it is not.
TEST (GuiKnobDrawing, PointerTurnsWithTheValueOverTheBody)
{
    // Body radius 46 * 0.62 = 28.52; the pointer runs from 2 px inside its edge towards the centre.
    const auto pointer = ov::KNOB_BODY.overlaidWith (juce::Colour (0xe6ffffff));

    struct Case
    {
        float sliderPos, angle;
    };

    // The expected angle is startAngle + sliderPos * 1.6 pi, so 0.5 gives 2 pi, pointing straight
    // up.
    for (const auto c : { Case { 0.0f, startAngle }, Case { 0.5f, juce::MathConstants<float>::twoPi }, Case { 1.0f, endAngle } })
    {
        SCOPED_TRACE (c.sliderPos);
        const auto image = drawKnob (100, 100, c.sliderPos);

        // Radius 20 lies within the pointer, whose outer end is at 28.52 - 2 = 26.52.
        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 20, c.angle), pointer, 12));
        // Half a turn away at the same radius the plain body must show, so a pointer drawn right
        // across the knob would fail.
        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 20, c.angle + juce::MathConstants<float>::pi), ov::KNOB_BODY));
        // A quarter turn away the pointer is out of the way, and radius 28.5 falls on the edge of
        // the body. The ring pixel blends with its neighbours there, hence the much looser match.
        EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 50, 50, 28.5f, c.angle + juce::MathConstants<float>::halfPi), ov::KNOB_RING, 40));
    }
}

// The smaller side decides the size: 80 / 2 - 4 = 36, just as 100 / 2 - 4 gives 46 in the square
// case.
TEST (GuiKnobDrawing, NonSquareAreaFitsTheSmallerSideAndCentres)
{
    // 160 x 80: centre (80, 40), track radius 36.
    const auto image = drawKnob (160, 80, 1.0f);

    EXPECT_TRUE (coloursMatch (image.getPixelAt (80, 40 - 36), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (pixelAtAngle (image, 80, 40, 36, startAngle + 0.2f), ov::KNOB_ARC, 8));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80, 40), ov::KNOB_BODY));
    // The body radius is 36 * 0.62 = 22.32, so 18 pixels left of the centre is still body.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 - 18, 40), ov::KNOB_BODY));
    // Forty pixels to either side of the centre is past the track but well inside the 160 pixel
    // width. A knob stretched to the width, or drawn against the left side, would paint here.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 - 40, 40), canvas));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (80 + 40, 40), canvas));
}

// Fixture for a single knob outside the editor. The accessors search the component tree on each
// call, so they may be used only after makeKnob has filled the knob.
class GuiKnob : public ::testing::Test
{
protected:
    OVKnob& makeKnob (const juce::String& paramID)
    {
        // The size is set after init, so the layout runs with the children in place: 14 pixels of
        // caption and 88 of slider make up the 102.
        knob.init ("CAPTION", processor.apvts, paramID, 1);
        knob.setSize (80, 102);
        return knob;
    }

    juce::Slider& slider() { return *guitest::findChild<juce::Slider> (knob); }
    // The knob contains two labels, its caption and the slider's text box. Searching by text picks
    // out the caption; searching inside the slider picks out the box.
    juce::Label& caption() { return *guitest::findChild<juce::Label> (knob, "CAPTION"); }
    juce::Label& valueBox() { return *guitest::findChild<juce::Label> (slider()); }

    // Members are destroyed in reverse order, so the processor must stay declared before the knob,
    // which is bound to its parameter state.
    VolmiraProcessor processor;
    OVKnob knob;
};

TEST_F (GuiKnob, CaptionTakesTheTopFourteenPixels)
{
    makeKnob ("lookahead");

    EXPECT_EQ (caption().getBounds(), juce::Rectangle<int> (0, 0, 80, 14));
    EXPECT_EQ (slider().getBounds(), juce::Rectangle<int> (0, 14, 80, 88));

    // With less than 14 pixels of height the caption takes what there is and the slider gets zero
    // height, not a negative one.
    knob.setSize (80, 10);
    EXPECT_EQ (caption().getHeight(), 10);
    EXPECT_EQ (slider().getHeight(), 0);
}

// The text follows the parameter: the dB and ms values have one decimal and a unit, while
// sensitivity is a bare whole number.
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
        // Each case binds a new knob of its own and leaves the fixture's knob uninitialised. The
        // parameter is set after binding, so the box has to follow the change.
        OVKnob other;
        other.init ("CAPTION", processor.apvts, c.id, 3);
        testing_support::setParameter (processor.apvts, c.id, c.value);

        auto& box = *guitest::findChild<juce::Label> (*guitest::findChild<juce::Slider> (other));
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_TRUE (box.isEditable());
    }
}

TEST_F (GuiKnob, TypedValueSetsTheParameterAndDoubleClickRestoresTheDefault)
{
    makeKnob ("inputGain");
    // Synchronous notification makes the label's listeners run before setText returns, so the
    // parameter can be read on the next line. The unit in the typed text is accepted.
    valueBox().setText ("-7.5 dB", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -7.5f);

    // Typed values snap to half decibels: -4.24 is nearer to -4.0 than to -4.5.
    valueBox().setText ("-4.24", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -4.0f);

    // The handler is called directly with a click count of 2, at a point inside the slider's 80 x
    // 88 area.
    slider().mouseDoubleClick (guitest::makeMouseEvent (slider(), { 40.0f, 30.0f }, 2));
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), 0.0f);
}

TEST_F (GuiKnob, FollowsParameterChangesFromElsewhere)
{
    makeKnob ("outputVolume");
    testing_support::setParameter (processor.apvts, "outputVolume", -12.0f);
    EXPECT_DOUBLE_EQ (slider().getValue(), -12.0);
}

// One row for the text beside the meter: scale and value in, exact string and ARGB colour out.
struct ReadoutCase
{
    ov::MeterScale scale;
    float value;
    const char* text;
    juce::uint32 colour;
};

// The rows sit on both sides of each rule. A level of -48 or less reads "-inf", but -47.96 already
// reads as a number although it rounds to -48.0. Colour follows the unrounded value: -3.01 and
// -3.0 both print "-3.0 dB", yet only the second is red. Boost values carry a plus sign and stay
// amber even at 30.
const ReadoutCase readoutCases[] = {
    { ov::MeterScale::level, -96.0f, "-inf", 0xffffaa00 },
    { ov::MeterScale::level, -48.0f, "-inf", 0xffffaa00 },
    { ov::MeterScale::level, -47.96f, "-48.0 dB", 0xffffaa00 },
    { ov::MeterScale::level, -17.34f, "-17.3 dB", 0xffffaa00 },
    { ov::MeterScale::level, -17.36f, "-17.4 dB", 0xffffaa00 },
    { ov::MeterScale::level, -3.01f, "-3.0 dB", 0xffffaa00 },
    { ov::MeterScale::level, -3.0f, "-3.0 dB", 0xffcc2222 },
    { ov::MeterScale::level, 2.0f, "2.0 dB", 0xffcc2222 },
    { ov::MeterScale::boost, 0.0f, "+0.0 dB", 0xffffaa00 },
    { ov::MeterScale::boost, 4.5f, "+4.5 dB", 0xffffaa00 },
    { ov::MeterScale::boost, 30.0f, "+30.0 dB", 0xffffaa00 },
};

TEST (GuiMeterRules, ReadoutTextAndColour)
{
    for (const auto& c : readoutCases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.scale == ov::MeterScale::boost ? " boost" : " level"));
        const auto readout = ov::meterReadout (c.scale, c.value);
        EXPECT_EQ (readout.text, c.text);
        EXPECT_EQ (readout.colour.getARGB(), c.colour);
    }
}

// One row for the meter bar: scale and value in, filled share (0 to 1) and zone colour out.
struct BarCase
{
    ov::MeterScale scale;
    float value;
    float fraction;
    juce::uint32 colour;
};

// The level fraction is (value + 48) / 48 and the boost fraction value / 24, both limited to 0 to
// 1; -24 dB gives 24 / 48 = 0.5. Each zone begins at its threshold, so -12.0 has already changed
// colour while -12.01 has not. Level changes at -12 and -3, boost at 6 and 12.
const BarCase barCases[] = {
    { ov::MeterScale::level, -96.0f, 0.0f, 0xff29ae47 },
    { ov::MeterScale::level, -48.0f, 0.0f, 0xff29ae47 },
    { ov::MeterScale::level, -24.0f, 0.5f, 0xff29ae47 },
    { ov::MeterScale::level, -12.01f, 35.99f / 48.0f, 0xff29ae47 },
    { ov::MeterScale::level, -12.0f, 0.75f, 0xffda991a },
    { ov::MeterScale::level, -3.0f, 45.0f / 48.0f, 0xffcc2222 },
    { ov::MeterScale::level, 2.0f, 1.0f, 0xffcc2222 },
    { ov::MeterScale::boost, -1.0f, 0.0f, 0xff29ae47 },
    { ov::MeterScale::boost, 5.99f, 5.99f / 24.0f, 0xff29ae47 },
    { ov::MeterScale::boost, 6.0f, 0.25f, 0xffda991a },
    { ov::MeterScale::boost, 12.0f, 0.5f, 0xffda521a },
    { ov::MeterScale::boost, 30.0f, 1.0f, 0xffda521a },
};

TEST (GuiMeterRules, BarFractionAndZoneColour)
{
    for (const auto& c : barCases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.scale == ov::MeterScale::boost ? " boost" : " level"));
        EXPECT_NEAR (ov::meterFraction (c.scale, c.value), c.fraction, 1.0e-6f);
        EXPECT_EQ (ov::meterBarColour (c.scale, c.value).getARGB(), c.colour);
    }

    // Just above the floor the fraction is too small to draw a bar.
    EXPECT_LT (ov::meterFraction (ov::MeterScale::level, -47.96f), 0.001f);
}

// The logo is scaled to fit a box 180 wide and 24 high at (272, 8), aligned right and centred
// vertically. For 625 x 51 the scale is 180 / 625 = 0.288, the height 14.69 is cut to 14, and y is
// 8 + (24 - 14) / 2 = 13. For 100 x 100 the height limits it to 24 x 24, so x is 452 - 24 = 428.
TEST (GuiMeterRules, LogoKeepsItsAspectWithinTheTitleBar)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> bounds;
    };

    for (const auto c : { Case { 625, 51, { 272, 13, 180, 14 } },
                          Case { 100, 100, { 428, 8, 24, 24 } },
                          Case { 360, 24, { 272, 14, 180, 12 } },
                          Case { 180, 24, { 272, 8, 180, 24 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (ov::logoBounds (c.width, c.height), c.bounds);
    }
}

TEST (GuiResources, LogoIsAnEmbeddedPngWithAlpha)
{
    // Starting at -1 shows that the lookup really writes the size, both on success and, further
    // down, as 0 on failure.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("logo_png", size), BinaryData::logo_png);
    EXPECT_EQ (size, BinaryData::logo_pngSize);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_png"), "logo.png");

    // Lookup goes by the identifier "logo_png"; the original file name and an empty name are both
    // refused.
    for (const auto* wrong : { "logo.png", "" })
    {
        SCOPED_TRACE (wrong);
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (wrong, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    ASSERT_TRUE (logo.isValid());
    // The alpha channel matters because the logo is painted by filling its alpha with white.
    EXPECT_TRUE (logo.hasAlphaChannel());
}

/** An editor on a processor of its own, with HOME pointing at a temporary folder. */
class GuiEditor : public ::testing::Test
{
protected:
    juce::TextButton& button (const juce::String& text) { return *guitest::findChild<juce::TextButton> (editor, text); }
    OVPresetPanel& panel() { return *guitest::findChild<OVPresetPanel> (editor); }

    /** What the editor itself paints, without its children. */
    juce::Image paintEditor()
    {
        // Calling paint directly leaves out buttons, knobs and panel, so pixels beneath them show
        // the editor's own background.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    // The order of these three members matters. HOME must be redirected before the processor and
    // editor are built, and the editor must be destroyed before the processor it refers to.
    guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    VolmiraEditor editor { processor };
};

TEST_F (GuiEditor, StartsClosedWithBoostSelected)
{
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 180));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (button ("PRESETS").getToggleState());
    EXPECT_FALSE (button ("IN").getToggleState());
    EXPECT_TRUE (button ("BOOST").getToggleState());
    EXPECT_FALSE (button ("OUT").getToggleState());
}

TEST_F (GuiEditor, ChildrenSitInTheFixedLayout)
{
    struct Case
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };

    for (const auto c : { Case { "PRESETS", { 468, 8, 80, 24 } }, Case { "IN", { 334, 46, 38, 14 } }, Case { "BOOST", { 372, 46, 38, 14 } }, Case { "OUT", { 410, 46, 38, 14 } } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (button (c.text).getBounds(), c.bounds);
    }

    // A caption's own bounds are relative to its knob, so the knob is reached as the caption's
    // parent and its bounds are compared instead.
    for (const auto c : { Case { "INPUT dB", { 8, 68, 80, 102 } }, Case { "LOOKAHEAD", { 88, 68, 80, 102 } }, Case { "SENSITIVITY", { 168, 68, 80, 102 } }, Case { "VOLUME", { 466, 68, 86, 102 } } })
    {
        SCOPED_TRACE (c.text);
        auto* caption = guitest::findChild<juce::Label> (editor, c.text);
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->getParentComponent()->getBounds(), c.bounds);
    }
}

TEST_F (GuiEditor, KnobsAreBoundToTheirParameters)
{
    struct Case
    {
        const char* caption;
        const char* id;
        float value;
    };

    // Each knob gets a different value, so two knobs with swapped parameters would show up. The
    // values are whole or half numbers, which float and double both hold exactly, so the exact
    // comparison is valid.
    for (const auto c : { Case { "INPUT dB", "inputGain", -5.5f }, Case { "LOOKAHEAD", "lookahead", 6.5f }, Case { "SENSITIVITY", "sensitivity", 8.0f }, Case { "VOLUME", "outputVolume", -10.5f } })
    {
        SCOPED_TRACE (c.caption);
        testing_support::setParameter (processor.apvts, c.id, c.value);
        auto* knob = guitest::findChild<juce::Label> (editor, c.caption)->getParentComponent();
        EXPECT_DOUBLE_EQ (guitest::findChild<juce::Slider> (*knob)->getValue(), c.value);
    }
}

/** Types text into a knob's value box and presses Return, as a user editing the box does. The
    text field hands Return on through the message queue, which is run until the box closes. */
void typeIntoValueBox (juce::Label& box, const juce::String& text)
{
    box.showEditor();
    auto* field = box.getCurrentTextEditor();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE (field, nullptr);
    // The false argument suppresses the change notification, so only the Return key commits the
    // text.
    field->setText (text, false);
    EXPECT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // The wait is limited to 100 rounds, so a box that never closes makes the test fail instead of
    // hang.
    for (int i = 0; i < 100 && box.getCurrentTextEditor() != nullptr; ++i)
        testing_support::pumpMessages (10);

    EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
}

// Runs every odd text through every knob and checks that parameter and slider end on the same
// finite value.
TEST_F (GuiEditor, TypedNonNumbersLeaveEveryKnobFinite)
{
    struct Knob
    {
        const char* caption;
        const char* id;
        float start, bottom, top;
    };

    // What a text should do to the value: leave it unchanged, push it to one end of the range, or
    // count as 0 and then be limited to the range.
    enum class Outcome
    {
        keeps,
        top,
        bottom,
        readsAsZero
    };

    struct Typed
    {
        const char* text;
        Outcome outcome;
    };

    // Each start value differs from both ends of its range and from zero, so an unchanged value
    // cannot be mistaken for a clamped one.
    const Knob knobs[] = { { "INPUT dB", "inputGain", -9.0f, -18.0f, 0.0f },
                           { "LOOKAHEAD", "lookahead", 7.0f, 5.0f, 10.0f },
                           { "SENSITIVITY", "sensitivity", 3.0f, 1.0f, 10.0f },
                           { "VOLUME", "outputVolume", 4.0f, -24.0f, 12.0f } };

    // "1e999" is too large for a floating-point number and becomes infinity, so it acts like
    // "inf". Texts with no number in them, including the empty one, read as 0.
    const Typed typed[] = { { "nan", Outcome::keeps }, { "-NaN dB", Outcome::keeps }, { "inf", Outcome::top }, { "1e999", Outcome::top }, { "-inf", Outcome::bottom }, { "", Outcome::readsAsZero }, { "loud", Outcome::readsAsZero } };

    for (const auto& knob : knobs)
    {
        auto& slider = *guitest::findChild<juce::Slider> (*guitest::findChild<juce::Label> (editor, knob.caption)->getParentComponent());
        auto& box = *guitest::findChild<juce::Label> (slider);

        for (const auto& t : typed)
        {
            SCOPED_TRACE (juce::String (knob.id) + " <- \"" + t.text + "\"");
            // Resetting before each text keeps its result independent of the one before.
            testing_support::setParameter (processor.apvts, knob.id, knob.start);
            const auto shownBefore = box.getText();

            // A NaN reaching the slider would keep the message thread busy for good, so the
            // slider's own reading of the text is checked before Return is pressed.
            ASSERT_TRUE (std::isfinite (slider.getValueFromText (t.text)));
            typeIntoValueBox (box, t.text);

            const auto value = testing_support::getParameter (processor.apvts, knob.id);
            ASSERT_TRUE (std::isfinite (value));

            switch (t.outcome)
            {
                case Outcome::keeps:
                    EXPECT_FLOAT_EQ (value, knob.start);
                    EXPECT_EQ (box.getText(), shownBefore);
                    break;
                case Outcome::top:
                    EXPECT_FLOAT_EQ (value, knob.top);
                    break;
                case Outcome::bottom:
                    EXPECT_FLOAT_EQ (value, knob.bottom);
                    break;
                case Outcome::readsAsZero:
                    // Zero lies outside some ranges: lookahead (5 to 10) ends at 5 and sensitivity
                    // (1 to 10) at 1, while both dB knobs end at 0.
                    EXPECT_FLOAT_EQ (value, juce::jlimit (knob.bottom, knob.top, 0.0f));
                    break;
            }

            EXPECT_DOUBLE_EQ (slider.getValue(), value);
        }
    }
}

TEST_F (GuiEditor, PresetsButtonWidensTheWindowAndRereadsTheList)
{
    // In a fresh home the list starts with two entries, so the file written next can only appear
    // if the click reads the folder again.
    ASSERT_EQ (panel().getEntries().size(), 2);
    home.presetFolder().createDirectory();
    ASSERT_TRUE (home.presetFolder().getChildFile ("Added Later.preset").replaceWithText ("x"));

    guitest::click (button ("PRESETS"));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 760, 180));
    EXPECT_TRUE (button ("PRESETS").getToggleState());
    EXPECT_TRUE (panel().isVisible());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (560, 0, 200, 180));
    ASSERT_EQ (panel().getEntries().size(), 3);
    // The file holds just "x", so the entry's name comes from the file name without its extension.
    EXPECT_EQ (panel().getEntries()[2].name, "Added Later");

    guitest::click (button ("PRESETS"));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 180));
    EXPECT_FALSE (button ("PRESETS").getToggleState());
    EXPECT_FALSE (panel().isVisible());
    // Closing hides the panel but leaves it at x = 560, just past the right edge of the narrowed
    // window.
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (560, 0, 200, 180));
}

TEST_F (GuiEditor, PanelSavesIntoTheUsersPresetFolder)
{
    guitest::click (button ("PRESETS"));
    guitest::findChild<juce::TextEditor> (panel())->setText ("Mine");
    guitest::click (button ("SAVE"));

    EXPECT_TRUE (home.presetFolder().getChildFile ("Mine.preset").existsAsFile());
}

TEST_F (GuiEditor, MeterButtonsStayExclusive)
{
    // Repeated names press a button that is already on, which must stay on and not toggle off.
    for (const auto* pressed : { "IN", "IN", "OUT", "BOOST", "BOOST" })
    {
        SCOPED_TRACE (pressed);
        guitest::click (button (pressed));

        for (const auto* text : { "IN", "BOOST", "OUT" })
            EXPECT_EQ (button (text).getToggleState(), juce::String (text) == pressed) << text;
    }
}

// The colour of the empty meter. Bars are measured by looking for its first exact match, so it
// must equal the painted well colour.
const juce::Colour meterWell { 0xff1a1a1e };
constexpr int barRow = 120;

/** The length of the meter bar in whole or partial pixels, and its colour. */
std::pair<int, juce::Colour> measureBar (const juce::Image& image)
{
    int length = 0;

    // The meter starts at x = 267 and is 180 pixels wide; the limit stops a full bar from being
    // counted past its end. A partly covered last pixel differs from the well and counts as a
    // whole one, so callers allow a difference of 1.
    while (length < 180 && image.getPixelAt (267 + length, barRow) != meterWell)
        ++length;

    // The colour is taken one pixel in from the left end. With no bar this is the well colour.
    return { length, image.getPixelAt (268, barRow) };
}

TEST_F (GuiEditor, PaintsTitleBarSectionsAndWell)
{
    for (const auto open : { false, true })
    {
        SCOPED_TRACE (open ? "presets open" : "presets closed");

        if (open)
            guitest::click (button ("PRESETS"));

        const auto image = paintEditor();
        // The last column is 559 when closed and 759 when open, so the title bar and the line
        // under it must grow with the window.
        const auto right = editor.getWidth() - 1;

        for (const auto x : { 0, 5, 300, right })
        {
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 2), juce::Colour (0xff1c1c20), 0)) << x;
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 39), juce::Colour (0xff383838), 0)) << x;
        }

        EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 100), ov::BG, 0));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (254, 100), ov::BG, 0));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (558, 100), ov::BG, 0));
    }

    const auto image = paintEditor();

    // Headers, square where they meet the body, and the bodies under them.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 47), ov::HDR_RED, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (4, 61), ov::HDR_RED, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (450, 47), ov::HDR_BLUE, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (457, 61), ov::HDR_BLUE, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (466, 47), ov::HDR_GREEN, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 100), ov::SECTION_BG, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 62), ov::SECTION_BG, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, 160), ov::SECTION_BG, 0));

    // Frame lines are one pixel wide, centred on the sections' edges.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (4, 100), ov::SECTION_BG.interpolatedWith (ov::BORDER, 0.5f), 4));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (3, 100), ov::BG.interpolatedWith (ov::BORDER, 0.5f), 4));

    // The meter well with no bar, at 0 dB of boost.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (268, barRow), meterWell, 0));
    // Column 446 is the last of the meter's 180 (267 + 179).
    EXPECT_TRUE (coloursMatch (image.getPixelAt (446, barRow), meterWell, 0));
}

TEST_F (GuiEditor, LogoIsTheImagesAlphaFilledWithWhiteOnTheTitleBar)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    const auto area = ov::logoBounds (logo.getWidth(), logo.getHeight());

    // The logo scaled through its alpha straight onto the title bar, as the window shows it.
    juce::Image expected (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The inner scope ends the Graphics object before the image's pixels are read.
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff1c1c20));
        g.setColour (juce::Colours::white);
        // The final true makes JUCE use only the image's alpha and fill it with the current
        // colour, here white.
        g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, logo.getWidth(), logo.getHeight(), true);
    }

    const auto image = paintEditor();
    int whitePixels = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // ASSERT stops at the first differing pixel, so a shifted logo does not report every
            // pixel in the area.
            ASSERT_TRUE (coloursMatch (image.getPixelAt (x, y), expected.getPixelAt (x, y), 2)) << x << ", " << y;
            whitePixels += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
        }
    }

    // Two bare title bars would also match each other; requiring a tenth of the area to be pure
    // white proves that a logo was drawn.
    EXPECT_GT (whitePixels, area.getWidth() * area.getHeight() / 10);
}

TEST_F (GuiEditor, ScaleTicksFollowTheMeterMode)
{
    // Ticks are the border colour at alpha 0xb2 (178 of 255, about 70 percent) over the well.
    const auto tick = meterWell.overlaidWith (ov::BORDER.withAlpha ((juce::uint8) 0xb2));

    struct Case
    {
        const char* button;
        std::vector<int> ticks;
    };

    // A level below the -48 floor draws no bar, so in IN mode the sampled row shows nothing but
    // well and ticks.
    processor.inputLevelDb = -96.0f;

    // The first three ticks lie near a quarter, a half and three quarters of the width and serve
    // both scales; the level scale adds one near seven eighths.
    for (const auto& c : { Case { "BOOST", { 311, 357, 402 } }, Case { "IN", { 311, 357, 402, 425 } } })
    {
        SCOPED_TRACE (c.button);
        guitest::click (button (c.button));
        editor.timerCallback();
        const auto image = paintEditor();

        // Every column in the range is checked, so an extra or displaced tick fails as well as a
        // missing one.
        for (int x = 268; x < 446; ++x)
        {
            const auto isTick = std::find (c.ticks.begin(), c.ticks.end(), x) != c.ticks.end();
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 85), isTick ? tick : meterWell, isTick ? 2 : 0)) << x;
        }
    }
}

TEST_F (GuiEditor, TimerTickCopiesTheChosenReading)
{
    processor.inputLevelDb = -6.0f;
    processor.boostDb = 9.0f;
    processor.outputLevelDb = -20.0f;

    // A step may press a button, tick, or do both; a null press means no click. Steps build on the
    // state left by the ones before, so their order cannot be changed.
    struct Step
    {
        const char* press;
        bool tick;
        float barWidth;
        juce::uint32 colour;
    };

    // A mode change shows at the next tick; until then the old reading is drawn on the new scale.
    const Step steps[] = {
        { nullptr, true, 180.0f * 9.0f / 24.0f, 0xffda991a },
        { "IN", false, 180.0f, 0xffcc2222 },
        { nullptr, true, 180.0f * 42.0f / 48.0f, 0xffda991a },
        { "OUT", true, 180.0f * 28.0f / 48.0f, 0xff29ae47 },
    };

    // The boost of 9 fills 9 / 24 of the bar, 67.5 pixels. After IN without a tick, that 9 is
    // drawn as a level above 0 dB: full and red. The tick then fetches -6, giving 42 / 48 or 157.5
    // pixels, and OUT with a tick gives 28 / 48 or 105.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.press != nullptr ? step.press : "tick") + " " + juce::String (step.barWidth));

        if (step.press != nullptr)
            guitest::click (button (step.press));

        if (step.tick)
            editor.timerCallback();

        const auto [length, colour] = measureBar (paintEditor());
        EXPECT_NEAR (length, step.barWidth, 1.0);
        EXPECT_TRUE (coloursMatch (colour, juce::Colour (step.colour), 0));
    }
}

TEST_F (GuiEditor, BarLengthAndColourOnBothScales)
{
    struct Case
    {
        const char* mode;
        // Points at the processor's atomic that the chosen mode displays, so each case writes only
        // its own reading.
        std::atomic<float>* reading;
        float value;
    };

    const Case cases[] = {
        { "BOOST", &processor.boostDb, 0.0f },
        { "BOOST", &processor.boostDb, 3.0f },
        { "BOOST", &processor.boostDb, 6.0f },
        { "BOOST", &processor.boostDb, 12.0f },
        { "BOOST", &processor.boostDb, 30.0f },
        { "IN", &processor.inputLevelDb, -96.0f },
        { "IN", &processor.inputLevelDb, -47.96f },
        { "IN", &processor.inputLevelDb, -12.01f },
        { "IN", &processor.inputLevelDb, -12.0f },
        { "OUT", &processor.outputLevelDb, -3.0f },
        { "OUT", &processor.outputLevelDb, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.value));
        const auto scale = juce::String (c.mode) == "BOOST" ? ov::MeterScale::boost : ov::MeterScale::level;
        const auto fraction = ov::meterFraction (scale, c.value);

        // The mode is chosen and the reading stored before the tick, because the tick copies the
        // reading of the mode selected at that moment.
        guitest::click (button (c.mode));
        c.reading->store (c.value);
        editor.timerCallback();

        const auto [length, colour] = measureBar (paintEditor());

        // At or below this fraction no bar is drawn. The level -47.96 falls here with about
        // 0.0008, and the colour check is skipped because the sample would hit the well.
        if (fraction <= 0.001f)
        {
            EXPECT_EQ (length, 0);
            continue;
        }

        EXPECT_NEAR (length, 180.0f * fraction, 1.0);
        EXPECT_TRUE (coloursMatch (colour, ov::meterBarColour (scale, c.value), 0));
    }
}

TEST (GuiEditorLifecycle, OpeningAndClosingLeavesParametersAndMetersAlone)
{
    guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    testing_support::setParameter (processor.apvts, "inputGain", -4.5f);
    testing_support::setParameter (processor.apvts, "lookahead", 6.0f);
    processor.inputLevelDb = -20.0f;
    processor.boostDb = 7.0f;
    processor.outputLevelDb = -10.0f;

    for (int i = 0; i < 50; ++i)
    {
        // The caller owns the returned editor. The unique_ptr deletes it at the end of each round,
        // which also clears the processor's active editor, so the next call creates a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VolmiraEditor*> (editor.get()), nullptr);
        // Opening the panel means each editor is destroyed in its widened state.
        guitest::click (*guitest::findChild<juce::TextButton> (*editor, "PRESETS"));
    }

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -4.5f);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "lookahead"), 6.0f);
    // Sensitivity and volume were never set here, so they must still hold their defaults of 5 and
    // 0.
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "sensitivity"), 5.0f);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "outputVolume"), 0.0f);
    // The meter readings are compared exactly, since nothing should have written to them since
    // they were stored.
    EXPECT_EQ (processor.inputLevelDb.load(), -20.0f);
    EXPECT_EQ (processor.boostDb.load(), 7.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -10.0f);
}
} // namespace
