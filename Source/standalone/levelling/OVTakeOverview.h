#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** What the waveform of a take shows: the lowest and highest sample of each column, all channels
    together, on a scale where full scale is -1 and 1. */
struct OVTakeOverview
{
    std::vector<float> minimum, maximum; // one pair per column, all channels together, -1..1
    double seconds = 0;
    int channels = 0;
    double sampleRate = 0;
};

/** Reads the file once from its start to its end, a block at a time, and gives its overview in
    the given number of columns (at least one), each the same share of the take's length; a
    column that no sample falls in (a take shorter than the columns are many) is 0. Memory does
    not grow with the file's length. progress goes from 0 to 1 as it reads. Throws
    levelling::FileError for a file it cannot read, and levelling::Cancelled once cancelled is
    set. */
OVTakeOverview computeTakeOverview (const juce::File& file, int columns, std::atomic<float>& progress, const std::atomic<bool>& cancelled);
