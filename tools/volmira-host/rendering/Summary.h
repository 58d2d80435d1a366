#pragma once

#include "Renderer.h"

#include <iosfwd>

namespace host
{
/** What became of one input of a render. */
struct FileResult
{
    juce::String inputName; // as given on the command line
    juce::File output;
    std::optional<LevellingReport> report; // set when the file was rendered
    juce::String error; // why it was not
    double seconds = 0.0;
};

/** The table of a render's results for a reader: for each file a row with its name, then a row
    of loudness, true peak, the peak written, clipped samples, the gains and the time, so that it
    fits 80 columns whatever the names; a note for a file that ends below its loudness target or
    was clipped, and a last line counting the files. */
void printSummaryTable (std::ostream& out, const std::vector<FileResult>& results);

/** The same results as one JSON document for scripts; levels that are minus infinity (silence)
    are null. */
juce::String summaryAsJson (const std::vector<FileResult>& results);

/** The process's exit code for a render's results: 1 if any file failed, else 3 if any was not
    levelled or ended off its target, else 0. */
int exitCodeFor (const std::vector<FileResult>& results);

/** A loudness reading as a JSON object, as analyse and the summary give it. */
juce::var loudnessAsJson (const LoudnessReading& reading);
} // namespace host
