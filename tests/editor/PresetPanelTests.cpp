/*
 * Drives the preset panel through its fixture: a test writes preset files, calls refresh so that
 * the panel lists them, then clicks rows or saves. Results are read from the processor's
 * parameters, from the panel's own selected row and from single rows painted into an image. Two
 * heading rows come before the files, so a file's row is 2 or higher.
 */
#include "PresetsFixture.h"
#include "editor/OVPalette.h"

namespace
{
using presettest::baseline;
using testing_support::getParameter;
using PresetsPanel = presettest::PresetsFixture;

TEST_F (PresetsPanel, LayoutFollowsThePanelSize)
{
    auto& list = listBox();
    auto& field = nameField();
    auto& button = *guitest::findChild<juce::TextButton> (panel, "SAVE");

    // These bounds fit a 200 x 180 panel with 8 px margins: the list ends at 140, and the field
    // and button fill 146 to 172. The list's 132 px hold six rows of 22.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (8, 8, 184, 132));
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (8, 146, 128, 26));
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (140, 146, 52, 26));
    EXPECT_EQ (list.getRowHeight(), 22);

    // Two margins of 8 px need more than either side offers, so the sizes have to stop at 0 and
    // not turn negative.
    panel.setSize (12, 10);

    // The casts give the braced list one element type; three different pointer types would not
    // compile here.
    for (auto* child : { (juce::Component*) &list, (juce::Component*) &field, (juce::Component*) &button })
    {
        EXPECT_EQ (child->getWidth(), 0);
        EXPECT_EQ (child->getHeight(), 0);
    }
}

/** One row as the list box would paint it, over the list's background. */
juce::Image paintRow (OVPresetPanel& panel, int row, bool rowIsSelected)
{
    juce::Image image (juce::Image::ARGB, 184, 22, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1e1e21));
    panel.paintListBoxItem (row, g, image.getWidth(), image.getHeight(), rowIsSelected);
    return image;
}

TEST_F (PresetsPanel, HeadingsNeitherLoadNorHighlight)
{
    writePreset ("Loud.preset", R"(<Parameters><PARAM id="inputGain" value="-6"/></Parameters>)");
    panel.refresh();
    // Done after the refresh and before the clicks, so a preset loaded by mistake would show as a
    // departure from the baseline.
    setValues (baseline);

    clickRow (0);
    clickRow (1);
    listBox().selectRow (2); // the list box's own selection does nothing either

    EXPECT_EQ (panel.getSelectedRow(), -1);
    expectValues (baseline);

    const auto heading = paintRow (panel, 0, false);
    EXPECT_TRUE (guitest::coloursMatch (heading.getPixelAt (1, 1), juce::Colour (0xff272729)));
    // The bottom line has the heading's own colour too, whereas a preset row has its separator
    // there.
    EXPECT_TRUE (guitest::coloursMatch (heading.getPixelAt (1, 21), juce::Colour (0xff272729)));
}

TEST_F (PresetsPanel, ClickLoadsAndHighlightsOnlyThatRow)
{
    writePreset ("Loud.preset", R"(<Parameters><PARAM id="inputGain" value="-6"/></Parameters>)");
    writePreset ("Quiet.preset", R"(<Parameters><PARAM id="inputGain" value="-18"/></Parameters>)");
    panel.refresh();

    // Rows are looked up by name, so the test does not rely on the order in which files are
    // listed.
    const auto loudRow = rowNames().indexOf ("Loud");
    const auto quietRow = rowNames().indexOf ("Quiet");
    clickRow (loudRow);

    EXPECT_FLOAT_EQ (getParameter (processor.apvts, "inputGain"), -6.0f);
    EXPECT_EQ (panel.getSelectedRow(), loudRow);

    const auto background = juce::Colour (0xff1e1e21);
    const auto highlight = background.overlaidWith (ov::KNOB_ARC.withAlpha ((juce::uint8) 0x40));
    const auto separator = background.overlaidWith (ov::BORDER.withAlpha ((juce::uint8) 0x26));

    // The list box's own selection flag is ignored in both directions.
    EXPECT_TRUE (guitest::coloursMatch (paintRow (panel, loudRow, false).getPixelAt (2, 2), highlight));
    EXPECT_TRUE (guitest::coloursMatch (paintRow (panel, quietRow, true).getPixelAt (2, 2), background));
    // The separator is the last pixel line of the 22 px row; the samples at y = 2 stay clear of
    // it.
    EXPECT_TRUE (guitest::coloursMatch (paintRow (panel, quietRow, false).getPixelAt (2, 21), separator));

    // A row whose file has gone is still highlighted, and loads nothing.
    presetDir.getChildFile ("Quiet.preset").deleteFile();
    clickRow (quietRow);
    EXPECT_EQ (panel.getSelectedRow(), quietRow);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, "inputGain"), -6.0f);
}

TEST_F (PresetsPanel, SaveHighlightsAndScrollsToTheNewRow)
{
    for (int i = 0; i < 12; ++i)
        writePreset ("Preset " + juce::String (i).paddedLeft ('0', 2) + ".preset", "x");

    panel.refresh();
    auto& list = listBox();
    // Twelve files and two headings make 14 rows, so this is row 13. Only six rows fit in the list
    // at once.
    const auto lastRow = panel.getEntries().size() - 1;

    // Start from both ends of the list, so the new row is off screen whatever the listing order.
    for (const auto startRow : { lastRow, 0 })
    {
        const auto name = "New " + juce::String (startRow);
        SCOPED_TRACE (name);
        list.scrollToEnsureRowIsOnscreen (startRow);
        save (name);

        const auto row = rowNames().indexOf (name);
        // Also stops the test when the name is not listed, since indexOf then gives -1.
        ASSERT_GE (row, 2);
        EXPECT_EQ (panel.getSelectedRow(), row);

        const auto visible = list.getViewport()->getViewArea();
        // The whole row must lie inside the view: row 13, for example, spans 286 to 308 in the
        // list's content.
        EXPECT_GE (row * 22, visible.getY());
        EXPECT_LE ((row + 1) * 22, visible.getBottom());
    }
}

TEST_F (PresetsPanel, RefreshKeepsTheHighlightedRowIndex)
{
    for (const auto* name : { "One", "Two", "Three" })
        writePreset (juce::String (name) + ".preset", "x");

    panel.refresh();
    // With three files the rows run from 0 to 4, so this is the last one, whichever file it holds.
    clickRow (4);
    ASSERT_EQ (panel.getSelectedRow(), 4);

    presetDir.deleteRecursively();
    panel.refresh();

    EXPECT_EQ (panel.getSelectedRow(), 4);
    // Only the headings are left, so the highlighted index 4 now points past the end, and painting
    // has to check the row before it uses an entry.
    EXPECT_EQ (panel.getEntries().size(), 2);

    // Beyond the end of the list nothing is painted.
    const auto row = paintRow (panel, 4, true);
    EXPECT_TRUE (guitest::coloursMatch (row.getPixelAt (2, 2), juce::Colour (0xff1e1e21)));
}
} // namespace
