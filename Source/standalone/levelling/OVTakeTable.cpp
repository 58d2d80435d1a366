/*
 * Supplies the rows, cells, tooltips and plain-text copy of the levelling table from a list of
 * takes it refers to but does not own. The wording of a cell is decided in cellText, which
 * painting, tooltips and asText share, so the three agree. Nothing is cached: a cell is worked out
 * from the take's current stage each time it is asked for, so a repaint is enough to show what the
 * worker threads have published since. One array of column shapes drives both the header and the
 * order of the copied text.
 */
#include "standalone/levelling/OVTakeTable.h"

#include "editor/OVPalette.h"
#include "standalone/levelling/OVEquivalentCommand.h"

namespace
{
constexpr float cellFontHeight = 13.0f;
constexpr int cellPadding = 4, barInset = 4;

struct ColumnShape
{
    OVTakeTable::Column id;
    const char* heading;
    int width, minimumWidth;
};

// The order here is the order in the header and in asText, while cellText goes by the id, so
// entries can be moved freely. A new column needs an id, an entry here and a case in cellText, or
// its cells stay empty.
constexpr ColumnShape columns[] {
    { OVTakeTable::fileColumn, "File", 200, 80 },
    { OVTakeTable::lengthColumn, "Length", 64, 50 },
    { OVTakeTable::formatColumn, "Format", 190, 60 },
    { OVTakeTable::loudnessColumn, "Loudness", 92, 60 },
    { OVTakeTable::truePeakColumn, "True peak", 80, 60 },
    { OVTakeTable::afterColumn, "After", 92, 60 },
    { OVTakeTable::afterPeakColumn, "Peak after", 80, 60 },
    { OVTakeTable::resultColumn, "Result", 300, 80 },
};

juce::String lufsText (double lufs)
{
    return levelling::formatDecibels (lufs, 1) + " LUFS";
}

juce::String dbtpText (double db)
{
    return levelling::formatDecibels (db, 1) + " dBTP";
}

juce::String signedDb (double db)
{
    return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String channelsText (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo"
                                                  : juce::String (channels) + " ch";
}
} // namespace

namespace ov
{
juce::String formatDuration (double seconds)
{
    // Rounding comes before the split into units, so 59.6 seconds becomes 60 and reads "1:00", not
    // "0:60". Negative lengths count as 0. For 3725 seconds the parts are 3725 / 3600 = 1, 62 % 60
    // = 2 and 3725 % 60 = 5, which gives "1:02:05".
    const auto whole = juce::jmax (0, (int) std::round (seconds));
    return whole >= 3600 ? juce::String::formatted ("%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60)
                         : juce::String::formatted ("%d:%02d", whole / 60, whole % 60);
}
} // namespace ov

OVTakeTable::OVTakeTable (const OVTakeList& takeList)
    : takes (takeList)
{
}

void OVTakeTable::addColumns (juce::TableHeaderComponent& header) const
{
    for (const auto& column : columns)
        header.addColumn (column.heading, column.id, column.width, column.minimumWidth);

    // The widths above are starting points: the header then stretches or shrinks the columns to
    // fill the table.
    header.setStretchToFitActive (true);
}

int OVTakeTable::getNumRows()
{
    return takes.size();
}

void OVTakeTable::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.fillAll (selected ? ov::PANEL_HIGHLIGHT : ov::PANEL_BG);
    g.setColour (ov::PANEL_ROW_LINE);
    g.drawHorizontalLine (height - 1, 0.0f, (float) width);
}

void OVTakeTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // The table can still ask for a row that has just left the list, and the list's index operator
    // does not check its range.
    if (row >= takes.size())
        return;

    const auto& take = *takes[row];
    auto area = juce::Rectangle<int> (width, height).reduced (cellPadding, 0);

    // A bar behind the text while the take is measured or levelled.
    const auto measuring = take.measured.load() == OVTake::Measured::measuring && column == loudnessColumn;
    // Each stage draws its bar in the column where its result will appear: Loudness for measuring,
    // After for levelling.
    const auto levelling = take.levelled.load() == OVTake::Levelled::levelling && column == afterColumn;

    if (measuring || levelling)
    {
        // In a cell 92 wide the padding leaves 84, so a progress of 0.5 draws a bar of 42 pixels.
        const auto fraction = juce::jlimit (0.0f, 1.0f, (measuring ? take.measureProgress : take.levelProgress).load());
        g.setColour (ov::KNOB_TRACK);
        g.fillRect (area.reduced (0, barInset).withWidth (juce::roundToInt ((float) area.getWidth() * fraction)));
    }

    // A failure of either stage colours these two cells; the other columns keep the normal colour.
    const auto failed = (column == resultColumn || column == loudnessColumn)
                        && (take.levelled.load() == OVTake::Levelled::failed || take.measured.load() == OVTake::Measured::failed);
    g.setColour (failed ? ov::METER_RED : ov::LABEL);
    g.setFont (cellFontHeight);
    // Text too long for the cell ends in an ellipsis; the tooltip gives it whole.
    g.drawText (cellText (take, column), area, juce::Justification::centredLeft, true);
}

juce::String OVTakeTable::cellText (const OVTake& take, int column)
{
    // The stages are loaded before any field they guard. The acquire pairs with the release store
    // in ov::measureTake, so a thread that sees done also sees complete facts, and one that sees
    // failed sees the error text. Keep each field behind the test of its stage.
    const auto measured = take.measured.load (std::memory_order_acquire);
    const auto levelled = take.levelled.load (std::memory_order_acquire);
    const auto& facts = take.facts;
    // Null unless the levelling is done and left a report, so the cases below need a single test
    // before they read it.
    const auto* report = levelled == OVTake::Levelled::done && take.report.has_value() ? &*take.report : nullptr;

    switch (column)
    {
        case fileColumn:
            return take.input.getFileName();
        case lengthColumn:
            return measured == OVTake::Measured::done ? ov::formatDuration (facts.seconds()) : juce::String();
        case formatColumn:
            return measured == OVTake::Measured::done ? levelling::describe (facts.encoding) + ", " + channelsText (facts.channels) + ", " + ov::commandNumber (facts.sampleRate / 1000.0) + " kHz"
                                                      : juce::String();
        case loudnessColumn:
            // The last choice is the measuring stage: a progress of 0.42 reads "measuring 42 %".
            return measured == OVTake::Measured::done      ? lufsText (facts.loudness.integratedLufs)
                   : measured == OVTake::Measured::failed  ? juce::String ("unreadable")
                   : measured == OVTake::Measured::waiting ? juce::String ("waiting")
                                                           : "measuring " + juce::String (juce::roundToInt (take.measureProgress.load() * 100.0f)) + " %";
        case truePeakColumn:
            return measured == OVTake::Measured::done ? dbtpText (facts.loudness.truePeakDb) : juce::String();
        case afterColumn:
            return report != nullptr                         ? lufsText (report->after.integratedLufs)
                   : levelled == OVTake::Levelled::levelling ? juce::String (juce::roundToInt (take.levelProgress.load() * 100.0f)) + " %"
                   : levelled == OVTake::Levelled::queued    ? juce::String ("queued")
                                                             : juce::String();
        case afterPeakColumn:
            return report != nullptr ? dbtpText (report->after.truePeakDb) : juce::String();
        case resultColumn:
        {
            // The levelling's own outcome goes first. A failed measurement is explained further
            // down, when there is no report to show.
            if (levelled == OVTake::Levelled::failed)
                return take.levelError;

            if (levelled == OVTake::Levelled::cancelled)
                return "cancelled: nothing written";

            if (levelled == OVTake::Levelled::skipped)
                return "skipped: the file that exists was kept";

            if (report == nullptr)
                return measured == OVTake::Measured::failed ? ov::plainWordsFor (take.measureError, { take.input.getFileName() }) : juce::String();

            // A take left as it was says why, in place of the gains.
            if (report->notLevelled.has_value())
                return *report->notLevelled;

            // Gains of 3 and -1.2 with nothing clipped read "staging +3.0 dB, final -1.2 dB, 0
            // clipped".
            juce::String text = "staging " + signedDb (report->stagingGainDb) + ", final " + signedDb (report->finalGainDb) + ", "
                                + juce::String (report->clippedSamples) + " clipped";

            if (report->belowTargetLu.has_value())
                text << "; ended " << juce::String (*report->belowTargetLu, 1) << " LU below the target (ceiling)";

            return text;
        }
        default:
            return {};
    }
}

juce::String OVTakeTable::getCellTooltip (int row, int column)
{
    if (row >= takes.size())
        return {};

    const auto& take = *takes[row];
    // The File cell shows the bare name, so its tooltip adds the folder; the others repeat their
    // text, which may be cut short on screen.
    return column == fileColumn ? take.input.getFullPathName() : cellText (take, column);
}

void OVTakeTable::selectedRowsChanged (int)
{
    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

void OVTakeTable::deleteKeyPressed (int)
{
    if (onDeleteKey != nullptr)
        onDeleteKey();
}

// An empty list still gives the line of headings. Takes still being worked on are copied with the
// progress they show at that moment.
juce::String OVTakeTable::asText() const
{
    juce::StringArray lines, headings;

    for (const auto& column : columns)
        headings.add (column.heading);

    lines.add (headings.joinIntoString ("\t"));

    for (const auto& take : takes.all())
    {
        juce::StringArray cells;

        for (const auto& column : columns)
            cells.add (cellText (*take, column.id));

        lines.add (cells.joinIntoString ("\t"));
    }

    return lines.joinIntoString ("\n");
}
