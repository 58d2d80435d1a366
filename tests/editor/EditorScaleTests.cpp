// The editor at the scale its host gives it and at the user's zoom: drawn at every device pixel
// of that scale, as it is laid out at 1x, and the zoom remembered per user, outside the state.

#include "BinaryData.h"
#include "EditorFixture.h"
#include "TestHelpers.h"
#include "editor/OVEditorLayout.h"
#include "editor/OVPalette.h"

#include <cmath>
#include <limits>

namespace
{
using guitest::coloursMatch;

/** The editor in a window of a host's, which shows it at the scale the host gives it. */
class GuiEditorScale : public guitest::EditorFixture
{
protected:
    GuiEditorScale() { hostWindow.addAndMakeVisible (editor); }

    /** Gives the editor the host's scale, fits the host's window around it and paints that. */
    juce::Image paintAtHostScale (float scale)
    {
        editor.setScaleFactor (scale);
        hostWindow.setSize (editor.getBoundsInParent().getWidth(), editor.getBoundsInParent().getHeight());
        return hostWindow.createComponentSnapshot (hostWindow.getLocalBounds());
    }

    /** Where the editor's child with this text (a button's, or a knob's caption) lies in the
        host's window. */
    juce::Rectangle<int> areaInHostWindow (const juce::String& text)
    {
        juce::Component* child = guitest::findChild<juce::TextButton> (editor, text);

        if (child == nullptr)
            child = guitest::findChild<juce::Label> (editor, text)->getParentComponent();

        return hostWindow.getLocalArea (child, child->getLocalBounds());
    }

    juce::Component hostWindow;
};

/** True when the pixel and its eight neighbours have one colour: a flat area, not an edge. */
bool isFlat (const juce::Image& image, int x, int y)
{
    const auto centre = image.getPixelAt (x, y);

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt (x + dx, y + dy) != centre)
                return false;

    return true;
}

TEST_F (GuiEditorScale, AtTwiceTheScaleEveryFlatAreaOfThe1xWindowFillsTwiceItsCoordinates)
{
    const auto at1x = paintWindow();
    const auto at2x = paintAtHostScale (2.0f);
    ASSERT_EQ (at2x.getBounds(), juce::Rectangle<int> (0, 0, 1120, 360));

    // Every colour and every edge of the fixed layout (frames, headers, the well, the title bar
    // and its line) shows as areas of one colour at 1x; each pixel of them is a 2 x 2 block at 2x.
    int flatPixels = 0, misplaced = 0;
    juce::String report;

    for (int y = 1; y < at1x.getHeight() - 1; ++y)
    {
        for (int x = 1; x < at1x.getWidth() - 1; ++x)
        {
            if (! isFlat (at1x, x, y))
                continue;

            ++flatPixels;

            for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
            {
                if (const auto match = coloursMatch (at2x.getPixelAt (2 * x + dx, 2 * y + dy), at1x.getPixelAt (x, y), 2); ! match)
                {
                    if (++misplaced <= 5)
                        report << "\n  1x pixel " << x << ", " << y << ": " << match.message();
                }
            }
        }
    }

    EXPECT_GT (flatPixels, at1x.getWidth() * at1x.getHeight() / 2);
    EXPECT_EQ (misplaced, 0) << report;
}

TEST_F (GuiEditorScale, AtTwiceTheScaleTheLayoutAndItsLinesAreTwiceAsLarge)
{
    const auto at2x = paintAtHostScale (2.0f);

    struct Child
    {
        const char* text;
        juce::Rectangle<int> area;
    };

    for (const auto& c : { Child { "PRESETS", ov::layout::presetsButton },
                           Child { "IN", ov::layout::inButton },
                           Child { "BOOST", ov::layout::boostButton },
                           Child { "OUT", ov::layout::outButton },
                           Child { "INPUT dB", ov::layout::inputKnob },
                           Child { "LOOKAHEAD", ov::layout::lookaheadKnob },
                           Child { "SENSITIVITY", ov::layout::sensitivityKnob },
                           Child { "VOLUME", ov::layout::volumeKnob } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (areaInHostWindow (c.text), c.area * 2);
    }

    // The title bar's one-pixel line and the frames' one-pixel border are two device pixels.
    const auto lineRow = 2 * (ov::layout::titleBarHeight - 1);
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (600, lineRow - 1), ov::TITLE_BAR, 0));
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (600, lineRow), ov::TITLE_LINE, 0));
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (600, lineRow + 1), ov::TITLE_LINE, 0));

    const auto frameLeft = 2 * ov::layout::controlsSection.getX();
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (frameLeft - 2, 200), ov::BG, 0));
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (frameLeft - 1, 200), ov::BORDER, 0));
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (frameLeft, 200), ov::BORDER, 0));
    EXPECT_TRUE (coloursMatch (at2x.getPixelAt (frameLeft + 1, 200), ov::SECTION_BG, 0));

    // The preset panel opens twice as wide, to the right of the window.
    guitest::click (button ("PRESETS"));
    EXPECT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1520, 360));
    EXPECT_EQ (hostWindow.getLocalArea (&panel(), panel().getLocalBounds()), ov::layout::presetPanel * 2);
}

/** The logo's soft edges along its rows: how many pixels each change between the title bar and
    the logo's white takes, on average, in the device pixels of a window painted at a scale. */
double logoEdgeWidth (const juce::Image& window, float scale)
{
    const auto area = (ov::logoBounds (294, 49).toFloat() * scale).getSmallestIntegerContainer().expanded (1);
    const auto whiteness = [] (juce::Colour c)
    { return (c.getBrightness() - ov::TITLE_BAR.getBrightness()) / (1.0f - ov::TITLE_BAR.getBrightness()); };

    int softPixels = 0, edges = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int run = 0;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto w = whiteness (window.getPixelAt (x, y));
            const auto soft = w > 0.1f && w < 0.9f;

            if (soft)
                ++run;

            if (! soft && run > 0)
            {
                softPixels += run;
                ++edges;
                run = 0;
            }
        }
    }

    return edges > 0 ? (double) softPixels / edges : 0.0;
}

TEST_F (GuiEditorScale, TheLogosEdgesAreNoWiderAtTwiceTheScale)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    ASSERT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 294, 49));

    const auto at1x = logoEdgeWidth (paintWindow(), 1.0f);
    const auto at2x = logoEdgeWidth (paintAtHostScale (2.0f), 2.0f);

    // A logo made at 1x and scaled up has edges of 3.9 pixels here; drawn anew at 2x, 1.7.
    EXPECT_GT (at1x, 0.0);
    EXPECT_LE (at2x, at1x + 1.0) << "the logo's edges are " << at1x << " px wide at 1x";
}

/** The background menu's zoom items: their text, whether ticked, and what choosing one does. */
std::vector<juce::PopupMenu::Item> zoomItems (VolmiraEditor& editor)
{
    std::vector<juce::PopupMenu::Item> items;
    const auto menu = editor.createBackgroundMenu();

    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        if (! i.getItem().isSectionHeader)
            items.push_back (i.getItem());

    return items;
}

void chooseZoom (VolmiraEditor& editor, const juce::String& text)
{
    for (const auto& item : zoomItems (editor))
    {
        if (item.text == text)
        {
            ASSERT_TRUE (item.action != nullptr);
            item.action();
            return;
        }
    }

    FAIL() << "no menu item " << text;
}

TEST_F (GuiEditorScale, TheBackgroundMenuOffersTheZoomsWithTheOneInUseTicked)
{
    const auto items = zoomItems (editor);
    const juce::StringArray expected { "100%", "125%", "150%", "175%", "200%" };
    ASSERT_EQ ((int) items.size(), expected.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, expected[(int) i]);
        EXPECT_EQ (items[i].isTicked, i == 0) << items[i].text;
        EXPECT_TRUE (items[i].isEnabled) << items[i].text;
    }

    chooseZoom (editor, "175%");

    for (const auto& item : zoomItems (editor))
        EXPECT_EQ (item.isTicked, item.text == "175%") << item.text;
}

TEST_F (GuiEditorScale, AZoomMultipliesTheHostsScaleAndKeepsTheLayout)
{
    struct Case
    {
        float hostScale;
        const char* zoom;
        juce::Rectangle<int> window;
    };

    for (const auto c : { Case { 1.0f, "125%", { 0, 0, 700, 225 } },
                          Case { 1.0f, "200%", { 0, 0, 1120, 360 } },
                          Case { 2.0f, "150%", { 0, 0, 1680, 540 } },
                          Case { 1.5f, "175%", { 0, 0, 1470, 473 } },
                          Case { 1.0f, "100%", { 0, 0, 560, 180 } } })
    {
        SCOPED_TRACE (juce::String (c.hostScale) + " x " + c.zoom);
        editor.setScaleFactor (c.hostScale);
        chooseZoom (editor, c.zoom);
        EXPECT_EQ (editor.getBoundsInParent(), c.window);
        // Laid out in editor pixels as ever.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 180));
        EXPECT_EQ (button ("PRESETS").getBounds(), ov::layout::presetsButton);
    }
}

TEST_F (GuiEditorScale, HostScalesThatAreNotScalesAreIgnoredAndHugeOnesCapped)
{
    editor.setScaleFactor (1.5f);

    for (const auto wrong : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (wrong);
        editor.setScaleFactor (wrong);
        EXPECT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (0, 0, 840, 270));
    }

    editor.setScaleFactor (1000.0f);
    EXPECT_EQ (editor.getBoundsInParent(), (juce::Rectangle<int> (0, 0, 560, 180).toFloat() * VolmiraEditor::maxHostScale).toNearestInt());
}

TEST_F (GuiEditorScale, TheZoomSurvivesARestartOutsideThePluginsState)
{
    juce::MemoryBlock stateBefore;
    processor.getStateInformation (stateBefore);

    chooseZoom (editor, "150%");

    juce::MemoryBlock stateAfter;
    processor.getStateInformation (stateAfter);
    EXPECT_EQ (stateAfter, stateBefore) << "the zoom went into the plug-in's state";
    EXPECT_TRUE (OVEditorSettings::getDefaultFile().existsAsFile());

    // The next start: a new processor and editor, the first having gone.
    hostWindow.removeChildComponent (&editor);
    auto reopened = std::make_unique<VolmiraProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> next (reopened->createEditorIfNeeded());
    auto* nextEditor = dynamic_cast<VolmiraEditor*> (next.get());
    ASSERT_NE (nextEditor, nullptr);
    EXPECT_EQ (nextEditor->getZoomPercent(), 150);
    EXPECT_EQ (nextEditor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 840, 270));
    next.reset();
}

/** A right-button press at a point of the component. */
juce::MouseEvent rightClick (juce::Component& component, juce::Point<float> pos)
{
    return guitest::makeMouseEvent (component, pos, 1, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

TEST_F (GuiEditorScale, ARightClickOnTheBackgroundOpensTheMenuALeftClickDoesNot)
{
    hostWindow.setSize (560, 180);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);

    // The title bar, between two sections and over the meter, which passes clicks through.
    for (const auto point : { juce::Point<float> (200.0f, 20.0f), juce::Point<float> (254.0f, 100.0f), juce::Point<float> (350.0f, 120.0f) })
    {
        SCOPED_TRACE (point.toString());
        ASSERT_EQ (editor.getComponentAt (point.roundToInt()), &editor);

        editor.mouseDown (guitest::makeMouseEvent (editor, point));
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

        editor.mouseDown (rightClick (editor, point));
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

        // A dismissed menu's window goes through the message queue.
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([]
                                                         { return ! juce::PopupMenu::dismissAllActiveMenus(); }));
    }
}

struct SettingsFileCase
{
    const char* what;
    std::string content;
    int zoom;
};

std::string settingsWithZoom (const std::string& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoomPercent\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
}

TEST (GuiEditorSettings, TakesOnlyAZoomOfTheChoicesFromASmallSettingsFile)
{
    const SettingsFileCase cases[] = {
        { "each choice", settingsWithZoom ("125"), 125 },
        { "each choice", settingsWithZoom ("200"), 200 },
        { "a decimal point", settingsWithZoom ("150.0"), 150 },
        { "between the choices", settingsWithZoom ("130"), 100 },
        { "a fraction", settingsWithZoom ("150.5"), 100 },
        { "too large", settingsWithZoom ("20000"), 100 },
        { "overflowing", settingsWithZoom ("1e999"), 100 },
        { "not a number", settingsWithZoom ("nan"), 100 },
        { "empty", settingsWithZoom (""), 100 },
        { "another root", "<SETTINGS><VALUE name=\"zoomPercent\" val=\"150\"/></SETTINGS>", 100 },
        { "not XML", "zoomPercent=150", 100 },
        { "nested deeply", std::string (2000, '<'), 100 },
        { "too long", settingsWithZoom ("150") + std::string (5000, ' '), 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        guitest::TempFolder temp;
        const auto file = temp.folder.getChildFile ("Editor.settings");
        ASSERT_TRUE (file.replaceWithData (c.content.data(), c.content.size()));
        EXPECT_EQ (OVEditorSettings (file).getZoomPercent(), c.zoom);
    }

    guitest::TempFolder temp;
    EXPECT_EQ (OVEditorSettings (temp.folder.getChildFile ("missing")).getZoomPercent(), 100);
    EXPECT_EQ (OVEditorSettings (temp.folder).getZoomPercent(), 100) << "a folder";
}

TEST (GuiEditorSettings, WritesTheChoiceForTheNextReaderAndRefusesOthers)
{
    guitest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Quillory/Volmira/Editor.settings");

    OVEditorSettings settings (file);
    EXPECT_TRUE (settings.setZoomPercent (175));
    EXPECT_EQ (OVEditorSettings (file).getZoomPercent(), 175);

    EXPECT_FALSE (settings.setZoomPercent (300));
    EXPECT_EQ (settings.getZoomPercent(), 175);
    EXPECT_EQ (OVEditorSettings (file).getZoomPercent(), 175);

    // A folder where the file should be: the choice holds for this window, and nothing breaks.
    const auto blocked = temp.folder.getChildFile ("blocked");
    ASSERT_TRUE (blocked.getChildFile ("something").create());
    OVEditorSettings unwritable (blocked);
    EXPECT_FALSE (unwritable.setZoomPercent (150));
    EXPECT_TRUE (blocked.isDirectory());
}
} // namespace
