/*
 * Turns the results of a render into a text table, a JSON document and an exit code. All three
 * sort files by the same two tests: a file without a report failed, and one whose report says
 * reachedTarget() is false is off target, so the counts and the code agree. The JSON is built from
 * nested objects, one per file with its loudness and rider readings inside, while the table is
 * written straight to the stream. Nothing is kept between calls.
 */
#include "Summary.h"

#include <algorithm>
#include <ostream>

namespace host
{
namespace
{
    // Nine cells of 8 after the two-space indent make 2 + 9 * 8 = 74 columns; a tenth would make
    // 82 and overrun the 80 the table is meant to fit.
    constexpr int cellWidth = 8;

    juce::String row (const juce::StringArray& cells)
    {
        juce::String text ("  ");

        // Padding widens a short cell but never cuts a long one, so a cell of 8 characters touches
        // its neighbour and a longer one pushes the rest of the row to the right.
        for (const auto& cell : cells)
            text << cell.paddedLeft (' ', cellWidth);

        return text;
    }

    juce::String decibels (double db)
    {
        return formatDecibels (db, 1);
    }

    juce::String signedDecibels (double db)
    {
        return (db > 0.0 ? "+" : "") + decibels (db);
    }

    // JSON has no infinity or NaN, so either becomes an empty var, which is written as null.
    juce::var number (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }

    juce::var riderAsJson (const RiderReading& rider)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("lowestGainDb", rider.lowestDb);
        object->setProperty ("highestGainDb", rider.highestDb);
        object->setProperty ("speechSeconds", rider.speechSeconds);
        object->setProperty ("deepestRoomHoldDb", rider.deepestHoldDb);
        // The var takes over the object, which is reference-counted; until then the unique_ptr
        // would free it if a call above threw.
        return object.release();
    }

    juce::var resultAsJson (const FileResult& result)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("input", result.inputName);
        object->setProperty ("output", result.output.getFullPathName());
        object->setProperty ("rendered", result.report.has_value());

        // A failed file's object ends here, with only input, output, rendered and error, so a
        // reader must check rendered before asking for the other keys.
        if (! result.report.has_value())
        {
            object->setProperty ("error", result.error);
            return object.release();
        }

        const auto& r = *result.report;
        object->setProperty ("format", describe (r.encoding));
        object->setProperty ("channels", r.channels);
        object->setProperty ("sampleRate", r.sampleRate);
        object->setProperty ("frames", r.length);
        object->setProperty ("latencySamples", r.latency);
        object->setProperty ("before", loudnessAsJson (r.before));
        object->setProperty ("after", loudnessAsJson (r.after));
        object->setProperty ("stagingGainDb", r.stagingGainDb);
        object->setProperty ("finalGainDb", r.finalGainDb);
        // Readings that may be absent are still given, as null, so every rendered file has the
        // same keys.
        object->setProperty ("rider", r.rider.has_value() ? riderAsJson (*r.rider) : juce::var());
        object->setProperty ("belowTargetLu", r.belowTargetLu.has_value() ? juce::var (*r.belowTargetLu) : juce::var());
        object->setProperty ("reachedTarget", r.reachedTarget());
        object->setProperty ("limiterReductionDb", r.limiterReductionDb.has_value() ? number (*r.limiterReductionDb) : juce::var());
        object->setProperty ("corrections", r.corrections);
        object->setProperty ("compressedChannels", r.compressedChannels());
        object->setProperty ("notLevelled", r.notLevelled.has_value() ? juce::var (*r.notLevelled) : juce::var());
        object->setProperty ("clippedSamples", r.clippedSamples);
        object->setProperty ("peakWrittenDbfs", number (r.peakWrittenDb));
        object->setProperty ("seconds", result.seconds);
        return object.release();
    }
} // namespace

// A failure outranks a missed target: one failed file and one off target give 1. An empty list
// gives 0, since any_of finds nothing in it.
int exitCodeFor (const std::vector<FileResult>& results)
{
    const auto failed = std::any_of (results.begin(), results.end(), [] (const auto& result)
                                     { return ! result.report.has_value(); });
    const auto offTarget = std::any_of (results.begin(), results.end(), [] (const auto& result)
                                        { return result.report.has_value() && ! result.report->reachedTarget(); });
    return failed ? 1 : (offTarget ? 3 : 0);
}

juce::var loudnessAsJson (const LoudnessReading& reading)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("integratedLufs", number (reading.integratedLufs));
    object->setProperty ("measure", describe (reading.measure));
    object->setProperty ("loudnessRangeLu", number (reading.loudnessRangeLu));
    object->setProperty ("truePeakDbtp", number (reading.truePeakDb));
    object->setProperty ("samplePeakDbfs", number (reading.samplePeakDb));
    return object.release();
}

void printSummaryTable (std::ostream& out, const std::vector<FileResult>& results)
{
    // These two header rows and the row for each file list their nine cells in the same order; a
    // column added to one needs adding to all three.
    out << "\nfile\n"
        << row ({ "LUFS", "LUFS", "dBTP", "dBTP", "peak", "clipped", "stage", "gain", "time" }) << "\n"
        << row ({ "in", "out", "in", "out", "dBFS", "samples", "dB", "dB", "s" }) << "\n";

    int failed = 0, offTarget = 0;

    for (const auto& result : results)
    {
        out << result.inputName << "\n";

        if (! result.report.has_value())
        {
            out << "  failed: " << result.error << "\n";
            // A failed file is counted here and skipped, so it is never counted as off target too.
            ++failed;
            continue;
        }

        const auto& r = *result.report;
        offTarget += r.reachedTarget() ? 0 : 1;
        out << row ({ decibels (r.before.integratedLufs), decibels (r.after.integratedLufs), decibels (r.before.truePeakDb), decibels (r.after.truePeakDb), decibels (r.peakWrittenDb), juce::String (r.clippedSamples), signedDecibels (r.stagingGainDb), signedDecibels (r.finalGainDb), juce::String (result.seconds, 1) })
            << "\n";

        if (r.notLevelled.has_value())
            out << "  " << *r.notLevelled << "\n";

        if (r.before.measure == LoudnessMeasure::wholeShortClip)
            out << "  shorter than 0.4 s: its loudness is measured over the whole clip, ungated\n";

        // A report without a rider gets no line at all; one whose rider heard no speech gets the
        // "not ridden" line.
        if (r.rider.has_value())
        {
            if (r.rider->speechSeconds > 0.0)
            {
                out << "  ridden: " << signedDecibels (r.rider->lowestDb) << " to " << signedDecibels (r.rider->highestDb) << " dB on "
                    << juce::String (r.rider->speechSeconds, 1) << " s of speech before the plug-in";

                // Holds are negative, so the sign is turned for the text: -6 is passed on as 6.
                if (r.rider->deepestHoldDb < 0.0)
                    out << "; the room held down by up to " << decibels (-r.rider->deepestHoldDb) << " dB after it";

                out << "\n";
            }
            else
                out << "  not ridden: no speech found\n";
        }

        if (r.limiterReductionDb.has_value())
            out << "  limited: the true-peak limiter took the peaks down by up to " << juce::String (-*r.limiterReductionDb, 1) << " dB\n";

        // The first writing is not a correction, so 2 corrections read as written 3 times.
        if (r.corrections > 0)
            out << "  written " << r.corrections + 1 << " times: the file written missed the target or the ceiling, and was written again\n";

        if (r.channels > 2)
            out << "  " << r.channels << " channels: the plug-in compresses the first " << r.compressedChannels()
                << "; the staging, the final gain and the limiter act on all " << r.channels << ", linked\n";

        if (r.belowTargetLu.has_value())
            out << "  ends " << juce::String (*r.belowTargetLu, 1) << " LU below the target: its true peak reached the ceiling\n";

        if (r.clippedSamples > 0)
            out << "  " << r.clippedSamples << " sample(s) beyond full scale were clipped in the " << describe (r.encoding) << " file\n";
    }

    // The subtraction binds tighter than <<, and the cast keeps it in int: 5 results with 1 failed
    // print "4 of 5 file(s) rendered, 1 failed".
    out << (int) results.size() - failed << " of " << (int) results.size() << " file(s) rendered";

    if (failed > 0)
        out << ", " << failed << " failed";

    if (offTarget > 0)
        out << ", " << offTarget << " not on target";

    out << "\n";
}

juce::String summaryAsJson (const std::vector<FileResult>& results)
{
    juce::Array<juce::var> files;
    int rendered = 0;

    for (const auto& result : results)
    {
        files.add (resultAsJson (result));
        rendered += result.report.has_value() ? 1 : 0;
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("files", files);
    object->setProperty ("rendered", rendered);
    object->setProperty ("failed", (int) results.size() - rendered);
    object->setProperty ("notOnTarget", (int) std::count_if (results.begin(), results.end(), [] (const auto& result)
                                                             { return result.report.has_value() && ! result.report->reachedTarget(); }));
    // toString takes a var, which owns the released object for the call and frees it afterwards.
    return juce::JSON::toString (object.release());
}
} // namespace host
