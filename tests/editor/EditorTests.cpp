/*
 * Checks the editor at 1x, through the fixture's processor and editor: where its controls lie and
 * take clicks, what its knobs, buttons and preset panel do, and the colours it paints. Most tests
 * find a child by its text, act on it as a user would and read the result back from the processor,
 * the component or a painted image. The logo bounds and the embedded resource are tested without
 * an editor. The last test makes its own processor, since it has to open and close editors on it
 * repeatedly.
 */
#include "BinaryData.h"
#include "EditorFixture.h"
#include "TestHelpers.h"
#include "editor/OVPalette.h"
#include "presets/OVFactoryPresetTable.h"

#include <cmath>
#include <typeinfo>

namespace
{
using guitest::coloursMatch;
using GuiEditor = guitest::EditorFixture;

// The logo fits a box of 180 x 24 and keeps its right edge at x 452, whatever the shape of the
// image.
TEST (GuiTitleBar, LogoKeepsItsAspectWithinTheTitleBar)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> bounds;
    };

    // The first case is limited by width: 180 * 51 / 625 is 14.7, cut to 14, and (40 - 14) / 2
    // puts it at y 13. The square is limited by height: 24 x 24, with its left edge at 452 - 24 =
    // 428. The small 180 x 24 image already fills the box, so both limits hold at once.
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
    // Starts at -1, a size no lookup gives, so that a call which leaves it unwritten fails the
    // checks below.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("logo_png", size), BinaryData::logo_png);
    EXPECT_EQ (size, BinaryData::logo_pngSize);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_png"), "logo.png");

    // The lookup takes the identifier, not the file's own name. An unknown name has to clear the
    // size as well as return null, or a caller would read a length with no data behind it.
    for (const auto* wrong : { "logo.png", "" })
    {
        SCOPED_TRACE (wrong);
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (wrong, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    ASSERT_TRUE (logo.isValid());
    // The editor paints the logo through its alpha alone, so an image without that channel would
    // show as a solid white rectangle.
    EXPECT_TRUE (logo.hasAlphaChannel());
}

TEST_F (GuiEditor, StartsClosedWithBoostSelected)
{
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 180));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (button ("PRESETS").getToggleState());
    EXPECT_FALSE (button ("IN").getToggleState());
    EXPECT_TRUE (button ("BOOST").getToggleState());
    EXPECT_FALSE (button ("OUT").getToggleState());
}

/** Whether a click at point in the window reaches target or a component inside it. */
::testing::AssertionResult clickReaches (juce::Component& window, juce::Point<int> point, juce::Component& target)
{
    // This finds the deepest component at the point, often a label or slider inside the knob asked
    // about, so a child of the target counts as a hit too. Outside the window it is null, which
    // ends in the failure below.
    auto* hit = window.getComponentAt (point);

    if (hit == &target || target.isParentOf (hit))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "a click at " << point.toString() << " reaches "
                                         << (hit != nullptr ? typeid (*hit).name() : "nothing");
}

/** Clicks on every edge pixel inside area reach target, and clicks just outside it do not. */
void expectClicksReachExactly (juce::Component& window, juce::Rectangle<int> area, juce::Component& target)
{
    // A rectangle's right and bottom lie one past its last pixel. For PRESETS, { 468, 8, 80, 24 },
    // the trimmed corners are 468 and 547 across, 8 and 31 down, all still inside the button.
    const auto inside = area.withTrimmedRight (1).withTrimmedBottom (1);

    for (const auto point : { inside.getTopLeft(), inside.getTopRight(), inside.getBottomLeft(), inside.getBottomRight() })
        EXPECT_TRUE (clickReaches (window, point, target));

    const auto centre = area.getCentre();

    // One point beyond the middle of each side: for PRESETS, whose centre is 508, 20, these are x
    // 467 and 548, then y 7 and 32. A point outside the window reaches nothing, which also counts
    // as missing the target.
    for (const auto point : { centre.withX (area.getX() - 1), centre.withX (area.getRight()), centre.withY (area.getY() - 1), centre.withY (area.getBottom()) })
        EXPECT_FALSE (clickReaches (window, point, target));
}

TEST_F (GuiEditor, ClicksInTheFixedLayoutReachTheirControls)
{
    editor.setVisible (true); // as a host shows it: hidden components take no clicks

    struct Case
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };

    // The three meter buttons touch: IN ends where BOOST starts, at x 372. A button one pixel too
    // wide would therefore take its neighbour's clicks and fail here.
    for (const auto c : { Case { "PRESETS", { 468, 8, 80, 24 } }, Case { "IN", { 334, 46, 38, 14 } }, Case { "BOOST", { 372, 46, 38, 14 } }, Case { "OUT", { 410, 46, 38, 14 } } })
    {
        SCOPED_TRACE (c.text);
        expectClicksReachExactly (editor, c.bounds, button (c.text));
    }

    // A knob has no text of its own, so it is found as the parent of its caption, and the bounds
    // are those of the whole knob with caption and value box.
    for (const auto c : { Case { "INPUT dB", { 8, 68, 80, 102 } }, Case { "LOOKAHEAD", { 88, 68, 80, 102 } }, Case { "SENSITIVITY", { 168, 68, 80, 102 } }, Case { "VOLUME", { 466, 68, 86, 102 } } })
    {
        SCOPED_TRACE (c.text);
        auto* caption = guitest::findChild<juce::Label> (editor, c.text);
        ASSERT_NE (caption, nullptr);
        expectClicksReachExactly (editor, c.bounds, *caption->getParentComponent());
    }

    // What sits under the PRESETS button's centre opens the panel to the right of the window.
    auto* presets = dynamic_cast<juce::Button*> (editor.getComponentAt (508, 20));
    ASSERT_NE (presets, nullptr);
    guitest::click (*presets);
    ASSERT_EQ (editor.getWidth(), 760);
    expectClicksReachExactly (editor, { 560, 0, 200, 180 }, panel());
}

TEST_F (GuiEditor, KnobsAreBoundToTheirParameters)
{
    struct Case
    {
        const char* caption;
        const char* id;
        float value;
    };

    // The values are whole or half numbers, exact in both float and double, so the slider's double
    // can be compared with them without a tolerance.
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
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_NE (field, nullptr);
    field->setText (text, false);
    EXPECT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // Asks the box for its field each time, because the field is deleted when the box closes. The
    // limit of 100 rounds keeps a box that never closes from hanging the test; the check after the
    // loop then reports it.
    for (int i = 0; i < 100 && box.getCurrentTextEditor() != nullptr; ++i)
        testing_support::pumpMessages (10);

    EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
}

TEST_F (GuiEditor, TypedNonNumbersLeaveEveryKnobFinite)
{
    // Each start value differs from the knob's bottom, its top and zero limited to its range, so
    // an unchanged knob cannot pass for one that moved.
    struct Knob
    {
        const char* caption;
        const char* id;
        float start, bottom, top;
    };

    // What a typed text does to the knob. Zero is limited to the range like any number, so it need
    // not end up as 0.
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

    const Knob knobs[] = { { "INPUT dB", "inputGain", -9.0f, -18.0f, 0.0f },
                           { "LOOKAHEAD", "lookahead", 7.0f, 5.0f, 10.0f },
                           { "SENSITIVITY", "sensitivity", 3.0f, 1.0f, 10.0f },
                           { "VOLUME", "outputVolume", 4.0f, -24.0f, 12.0f } };

    // 1e999 is too large for a double and becomes infinity, so it ends at the top like "inf". An
    // empty text and a word without digits are read as 0, while NaN is refused and leaves the knob
    // where it was.
    const Typed typed[] = { { "nan", Outcome::keeps }, { "-NaN dB", Outcome::keeps }, { "inf", Outcome::top }, { "1e999", Outcome::top }, { "-inf", Outcome::bottom }, { "", Outcome::readsAsZero }, { "loud", Outcome::readsAsZero } };

    for (const auto& knob : knobs)
    {
        auto& slider = *guitest::findChild<juce::Slider> (*guitest::findChild<juce::Label> (editor, knob.caption)->getParentComponent());
        auto& box = *guitest::findChild<juce::Label> (slider);

        for (const auto& t : typed)
        {
            SCOPED_TRACE (juce::String (knob.id) + " <- \"" + t.text + "\"");
            // Puts the knob back before each text. Otherwise the top left behind by "inf" would
            // let "1e999" pass without doing anything.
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
                    // The box has to drop the typed text too and show the old value again.
                    EXPECT_EQ (box.getText(), shownBefore);
                    break;
                case Outcome::top:
                    EXPECT_FLOAT_EQ (value, knob.top);
                    break;
                case Outcome::bottom:
                    EXPECT_FLOAT_EQ (value, knob.bottom);
                    break;
                case Outcome::readsAsZero:
                    // Zero is INPUT dB's top and lies within VOLUME's range, so both give 0.
                    // LOOKAHEAD is raised to its bottom of 5 and SENSITIVITY to 1.
                    EXPECT_FLOAT_EQ (value, juce::jlimit (knob.bottom, knob.top, 0.0f));
                    break;
            }

            // The slider and its parameter must agree after every text, also when the value was
            // limited or refused.
            EXPECT_DOUBLE_EQ (slider.getValue(), value);
        }
    }
}

TEST_F (GuiEditor, PresetsButtonWidensTheWindowAndRereadsTheList)
{
    // The two headings and the factory presets, and no user preset yet.
    const auto listed = 2 + (int) ov::factory::presets.size();
    ASSERT_EQ (panel().getEntries().size(), listed);
    home.presetFolder().createDirectory();
    // Written after the editor was built, so it can appear only if opening the panel reads the
    // folder again. It is listed although its content is just "x".
    ASSERT_TRUE (home.presetFolder().getChildFile ("Added Later.preset").replaceWithText ("x"));

    guitest::click (button ("PRESETS"));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 760, 180));
    EXPECT_TRUE (button ("PRESETS").getToggleState());
    EXPECT_TRUE (panel().isVisible());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (560, 0, 200, 180));
    // Stops the test if the entry is absent, since the next line indexes it. User presets follow
    // the headings and factory presets, so the new one is at index listed.
    ASSERT_EQ (panel().getEntries().size(), listed + 1);
    EXPECT_EQ (panel().getEntries()[listed].name, "Added Later");

    guitest::click (button ("PRESETS"));

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 180));
    EXPECT_FALSE (button ("PRESETS").getToggleState());
    EXPECT_FALSE (panel().isVisible());
    // The closed panel keeps its place at x 560, which is just past the right edge of the narrowed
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
    // The repeated presses matter: clicking the button that is already on must not switch it off
    // and leave no mode selected.
    for (const auto* pressed : { "IN", "IN", "OUT", "BOOST", "BOOST" })
    {
        SCOPED_TRACE (pressed);
        guitest::click (button (pressed));

        for (const auto* text : { "IN", "BOOST", "OUT" })
            EXPECT_EQ (button (text).getToggleState(), juce::String (text) == pressed) << text;
    }
}

TEST_F (GuiEditor, PaintsTitleBarSectionsAndWell)
{
    for (const auto open : { false, true })
    {
        SCOPED_TRACE (open ? "presets open" : "presets closed");

        if (open)
            guitest::click (button ("PRESETS"));

        const auto image = paintEditorOnly();
        // This is 559 with the panel closed and 759 with it open, so the title bar and its line
        // are checked across the widened window too.
        const auto right = editor.getWidth() - 1;

        for (const auto x : { 0, 5, 300, right })
        {
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 2), juce::Colour (0xff1c1c20), 0)) << x;
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 39), juce::Colour (0xff383838), 0)) << x;
        }

        // Background shows left of the first section, in the gap between two sections and right of
        // the last one.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 100), ov::BG, 0));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (254, 100), ov::BG, 0));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (558, 100), ov::BG, 0));
    }

    // Painted with the presets still open, as the loop's second pass leaves them.
    const auto image = paintEditorOnly();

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

    // The meter over its section: the well with no bar, at 0 dB of boost.
    const auto window = paintWindow();
    const juce::Colour meterWell { 0xff1a1a1e };
    EXPECT_TRUE (coloursMatch (window.getPixelAt (268, 120), meterWell, 0));
    EXPECT_TRUE (coloursMatch (window.getPixelAt (446, 120), meterWell, 0));
}

TEST_F (GuiEditor, LogoIsTheImagesAlphaFilledWithWhiteOnTheTitleBar)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    // The expected area follows from this size: 294 x 49 is 6 to 1, so a height of 24 gives a
    // width of 144, and 452 - 144 puts the left edge at x 308.
    ASSERT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 294, 49));
    // 24 px high keeping its aspect, its right edge at x 452, centred in the 40 px title bar.
    const juce::Rectangle<int> area { 308, 8, 144, 24 };

    // The logo scaled through its alpha straight onto the title bar, as the window shows it.
    juce::Image expected (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The context lives in its own block so that drawing is finished before the pixels are
        // read.
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff1c1c20));
        g.setColour (juce::Colours::white);
        // The final true makes the image a stencil: its alpha is filled with the current colour,
        // white, and its own colours are ignored.
        g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, logo.getWidth(), logo.getHeight(), true);
    }

    const auto image = paintEditorOnly();
    int whitePixels = 0;

    // One pixel around the area too, where only the title bar shows.
    for (int y = area.getY() - 1; y <= area.getBottom(); ++y)
    {
        for (int x = area.getX() - 1; x <= area.getRight(); ++x)
        {
            ASSERT_TRUE (coloursMatch (image.getPixelAt (x, y), expected.getPixelAt (x, y), 2)) << x << ", " << y;
            whitePixels += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
        }
    }

    // Guards against a comparison of two empty title bars, which would match at every pixel. At
    // least a tenth of the area, over 345 of its 3456 pixels, has to be pure white.
    EXPECT_GT (whitePixels, area.getWidth() * area.getHeight() / 10);
}

TEST (GuiEditorLifecycle, OpeningAndClosingLeavesParametersAndMetersAlone)
{
    // Declared before the processor, so the temporary home is in place when the processor is built
    // and is still there when it is destroyed.
    guitest::ScopedTemporaryHome home;
    VolmiraProcessor processor;
    testing_support::setParameter (processor.apvts, "inputGain", -4.5f);
    testing_support::setParameter (processor.apvts, "lookahead", 6.0f);
    processor.inputLevelDb = -20.0f;
    processor.boostDb = 7.0f;
    processor.outputLevelDb = -10.0f;

    for (int i = 0; i < 50; ++i)
    {
        // The caller owns the editor, and it is deleted at the end of each round. Without that the
        // processor would hand back the same open editor instead of building a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VolmiraEditor*> (editor.get()), nullptr);
        guitest::click (*guitest::findChild<juce::TextButton> (*editor, "PRESETS"));
    }

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "inputGain"), -4.5f);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "lookahead"), 6.0f);
    // These two were never set here, so they must still hold the values the processor started
    // with.
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "sensitivity"), 5.0f);
    EXPECT_FLOAT_EQ (testing_support::getParameter (processor.apvts, "outputVolume"), 0.0f);
    // The meter readings are compared exactly, since an editor only shows them and has no reason
    // to write them back.
    EXPECT_EQ (processor.inputLevelDb.load(), -20.0f);
    EXPECT_EQ (processor.boostDb.load(), 7.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -10.0f);
}
} // namespace
