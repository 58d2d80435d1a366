#pragma once

#include "standalone/levelling/OVTakes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The levelling view's table of takes: a row for each, with its name, length and format, its
    loudness and true peak before and after, and what the levelling did or why it could not. A
    bar behind the text shows a measurement or a render in progress. Each cell's text is its
    tooltip too, and the whole table can be copied as text (tab-separated, a line per take). */
class OVTakeTable : public juce::TableListBoxModel
{
public:
    enum Column
    {
        fileColumn = 1,
        lengthColumn,
        formatColumn,
        loudnessColumn,
        truePeakColumn,
        afterColumn,
        afterPeakColumn,
        resultColumn
    };

    explicit OVTakeTable (const OVTakeList& takes);

    /** Adds the columns to the table that shows this model. */
    void addColumns (juce::TableHeaderComponent& header) const;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::String getCellTooltip (int row, int column) override;

    /** What a cell says. */
    static juce::String cellText (const OVTake& take, int column);

    /** The column headings and every row's cells, a tab between cells and a line per row. */
    juce::String asText() const;

    std::function<void()> onSelectionChanged, onDeleteKey;

    static constexpr int rowHeight = 22;

private:
    const OVTakeList& takes;
};

namespace ov
{
/** A length or a time left as "m:ss", or "h:mm:ss" from an hour. */
juce::String formatDuration (double seconds);
} // namespace ov
