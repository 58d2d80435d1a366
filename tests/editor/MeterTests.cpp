// The meter as the window shows it: each test sets a reading on the processor, lets the editor's
// timer hand it over and reads the pixels at the meter's coordinates in the 560 x 180 window.

#include "EditorFixture.h"
#include "TestHelpers.h"
#include "editor/OVFonts.h"
#include "editor/OVPalette.h"

#include <cmath>

namespace
{
using guitest::coloursMatch;
using GuiMeter = guitest::EditorFixture;

const juce::Colour wellColour { 0xff1a1a1e };
const juce::Colour green { 0xff29ae47 };
const juce::Colour amber { 0xffda991a };
const juce::Colour orange { 0xffda521a };
const juce::Colour red { 0xffcc2222 };

// The well spans x 266..448 and y 82..156, its border centred on those edges; the bar starts one
// pixel inside it and is at most 180 px long.
constexpr int barLeft = 267;
constexpr int wellBorderColumn = 447; // half well, half border: the first pixel past the longest bar
constexpr int barRow = 120; // clear of the scale at the top and the readout at the bottom
const juce::Rectangle<float> readoutArea { 266.0f, 138.0f, 182.0f, 18.0f };
// The readout's text rows, and the columns inside the well's border.
const juce::Rectangle<int> readoutPixels { barLeft, 139, wellBorderColumn - barLeft, 14 };

/** Where every pixel of area in actual matches expected, or the first few that do not. */
::testing::AssertionResult regionMatches (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
{
    int mismatches = 0;
    juce::String report;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (const auto match = coloursMatch (actual.getPixelAt (x, y), expected.getPixelAt (x, y)); ! match)
            {
                if (++mismatches <= 5)
                    report << "\n  at " << x << ", " << y << ": " << match.message();
            }
        }
    }

    if (mismatches == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << mismatches << " pixels differ" << report;
}

struct ReadingCase
{
    const char* modeButton;
    float valueDb;
    float barWidth; // 180 px times the reading's place on its scale; 0 where no bar is drawn
    juce::Colour barColour;
    const char* readout; // nullptr where only the bar is checked
    juce::Colour readoutColour;
};

// Levels on -48..0 dB: green below -12, amber below -3, red from there; boost on 0..24 dB:
// green below 6, amber below 12, orange from there. The readout is in the value colour, red for
// levels from -3 dB.
const ReadingCase readingCases[] = {
    { "IN", -96.0f, 0.0f, {}, "-inf", ov::VALUE },
    { "IN", -48.0f, 0.0f, {}, "-inf", ov::VALUE },
    { "IN", -47.96f, 0.0f, {}, "-48.0 dB", ov::VALUE }, // a bar of 0.15 px is left out
    { "OUT", -47.9f, 180.0f * 0.1f / 48.0f, green, "-47.9 dB", ov::VALUE },
    { "IN", -30.0f, 180.0f * 18.0f / 48.0f, green, "-30.0 dB", ov::VALUE },
    { "IN", -17.34f, 180.0f * 30.66f / 48.0f, green, "-17.3 dB", ov::VALUE },
    { "OUT", -17.36f, 180.0f * 30.64f / 48.0f, green, "-17.4 dB", ov::VALUE },
    { "IN", -12.01f, 180.0f * 35.99f / 48.0f, green, "-12.0 dB", ov::VALUE },
    { "IN", -12.0f, 180.0f * 36.0f / 48.0f, amber, "-12.0 dB", ov::VALUE },
    { "OUT", -3.01f, 180.0f * 44.99f / 48.0f, amber, "-3.0 dB", ov::VALUE },
    { "OUT", -3.0f, 180.0f * 45.0f / 48.0f, red, "-3.0 dB", red },
    { "OUT", 2.0f, 180.0f, red, "2.0 dB", red },
    { "BOOST", -1.0f, 0.0f, {}, nullptr, {} }, // the processor never reports boost below 0
    { "BOOST", 0.0f, 0.0f, {}, "+0.0 dB", ov::VALUE },
    { "BOOST", 4.5f, 180.0f * 4.5f / 24.0f, green, "+4.5 dB", ov::VALUE },
    { "BOOST", 5.99f, 180.0f * 5.99f / 24.0f, green, "+6.0 dB", ov::VALUE },
    { "BOOST", 6.0f, 180.0f * 6.0f / 24.0f, amber, "+6.0 dB", ov::VALUE },
    { "BOOST", 11.99f, 180.0f * 11.99f / 24.0f, amber, "+12.0 dB", ov::VALUE },
    { "BOOST", 12.0f, 180.0f * 12.0f / 24.0f, orange, "+12.0 dB", ov::VALUE },
    { "BOOST", 30.0f, 180.0f, orange, "+30.0 dB", ov::VALUE },
};

/** Along a row through the middle of the well: the bar's colour up to its end, the well's
    after it, and a partly covered pixel in between when the bar ends inside one. */
void expectBarAlongTheRow (const juce::Image& image, const ReadingCase& c)
{
    const auto firstPartPixel = barLeft + (int) std::floor (c.barWidth);
    const auto firstClearPixel = barLeft + (int) std::ceil (c.barWidth);

    for (int x = barLeft; x <= wellBorderColumn; ++x)
    {
        const auto pixel = image.getPixelAt (x, barRow);

        if (x < firstPartPixel)
            EXPECT_TRUE (coloursMatch (pixel, c.barColour, 0)) << x;
        else if (x >= firstClearPixel && x < wellBorderColumn)
            EXPECT_TRUE (coloursMatch (pixel, wellColour, 0)) << x;
        else if (x >= firstClearPixel)
            EXPECT_TRUE (coloursMatch (pixel, wellColour.interpolatedWith (ov::BORDER, 0.5f), 4)) << x;
        else
            EXPECT_FALSE (coloursMatch (pixel, wellColour, 0)) << x << ": the bar's end is missing";
    }
}

/** The readout's rows as they should look: the bar over the well, the text over both. */
juce::Image expectedReadout (const ReadingCase& c)
{
    juce::Image image (juce::Image::ARGB, 560, 180, true);
    juce::Graphics g (image);
    g.fillAll (wellColour);
    g.setColour (c.barColour);
    g.fillRect (juce::Rectangle<float> ((float) barLeft, 83.0f, c.barWidth, 72.0f));
    g.setColour (c.readoutColour);
    g.setFont (ov::makeFont ("Arial", 13.0f, juce::Font::plain));
    g.drawText (c.readout, readoutArea, juce::Justification::centredRight, false);
    return image;
}

TEST_F (GuiMeter, BarAndReadoutShowTheReadingOnItsScale)
{
    for (const auto& c : readingCases)
    {
        SCOPED_TRACE (juce::String (c.modeButton) + " " + juce::String (c.valueDb));
        showReading (c.modeButton, c.valueDb);
        const auto image = paintWindow();

        expectBarAlongTheRow (image, c);

        if (c.readout != nullptr)
        {
            EXPECT_TRUE (regionMatches (image, expectedReadout (c), readoutPixels));
        }
    }
}

TEST_F (GuiMeter, CaptionNamesTheReadingInTheSectionHeader)
{
    // Left-aligned in (260, 44, 60, 18) on the blue header, which runs on to the IN button.
    const juce::Rectangle<int> captionPixels { 260, 44, 74, 18 };

    for (const auto& [modeButton, caption] : { std::pair { "IN", "INPUT" }, std::pair { "OUT", "OUTPUT" }, std::pair { "BOOST", "BOOST" } })
    {
        SCOPED_TRACE (modeButton);
        showReading (modeButton, -20.0f);

        juce::Image expected (juce::Image::ARGB, 560, 180, true);
        {
            juce::Graphics g (expected);
            g.fillAll (ov::HDR_BLUE);
            g.setColour (juce::Colours::white);
            g.setFont (ov::makeFont ("Trebuchet MS", 10.5f, juce::Font::bold));
            g.drawText (caption, juce::Rectangle<float> (260.0f, 44.0f, 60.0f, 18.0f), juce::Justification::centredLeft, false);
        }

        EXPECT_TRUE (regionMatches (paintWindow(), expected, captionPixels));
    }
}

TEST_F (GuiMeter, WellBorderIsWholeOnEverySide)
{
    // One-pixel lines centred on the well's edges: half over the section, half over the well.
    const auto outer = ov::SECTION_BG.interpolatedWith (ov::BORDER, 0.5f);
    const auto inner = wellColour.interpolatedWith (ov::BORDER, 0.5f);
    const auto image = paintWindow();

    struct Case
    {
        int x, y;
        juce::Colour colour;
    };

    for (const auto c : { Case { 265, 120, outer }, Case { 266, 120, inner }, Case { 447, 120, inner }, Case { 448, 120, outer }, Case { 300, 81, outer }, Case { 300, 82, inner }, Case { 300, 155, inner }, Case { 300, 156, outer }, Case { 264, 120, ov::SECTION_BG }, Case { 449, 120, ov::SECTION_BG }, Case { 300, 80, ov::SECTION_BG }, Case { 300, 157, ov::SECTION_BG } })
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c.x, c.y), c.colour, 4)) << c.x << ", " << c.y;
}

TEST_F (GuiMeter, ScaleTicksFollowTheMeterMode)
{
    const auto tick = wellColour.overlaidWith (ov::BORDER.withAlpha ((juce::uint8) 0xb2));

    struct Case
    {
        const char* button;
        std::vector<int> ticks;
    };

    processor.inputLevelDb = -96.0f;

    for (const auto& c : { Case { "BOOST", { 311, 357, 402 } }, Case { "IN", { 311, 357, 402, 425 } } })
    {
        SCOPED_TRACE (c.button);
        guitest::click (button (c.button));
        editor.timerCallback();
        const auto image = paintWindow();

        for (int x = 268; x < 446; ++x)
        {
            const auto isTick = std::find (c.ticks.begin(), c.ticks.end(), x) != c.ticks.end();
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 85), isTick ? tick : wellColour, isTick ? 2 : 0)) << x;
        }
    }
}

/** The length of the meter bar in whole or partial pixels, and its colour. */
std::pair<int, juce::Colour> measureBar (const juce::Image& image)
{
    int length = 0;

    while (length < 180 && image.getPixelAt (barLeft + length, barRow) != wellColour)
        ++length;

    return { length, image.getPixelAt (barLeft + 1, barRow) };
}

TEST_F (GuiMeter, TimerTickCopiesTheChosenReading)
{
    processor.inputLevelDb = -6.0f;
    processor.boostDb = 9.0f;
    processor.outputLevelDb = -20.0f;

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

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.press != nullptr ? step.press : "tick") + " " + juce::String (step.barWidth));

        if (step.press != nullptr)
            guitest::click (button (step.press));

        if (step.tick)
            editor.timerCallback();

        const auto [length, colour] = measureBar (paintWindow());
        EXPECT_NEAR (length, step.barWidth, 1.0);
        EXPECT_TRUE (coloursMatch (colour, juce::Colour (step.colour), 0));
    }
}
} // namespace
