// analyse: loudness, true peak and sample peak of audio files.

#include "Commands.h"
#include "commandline/OptionValues.h"
#include "rendering/Summary.h"

#include <iostream>

namespace host::commands
{
namespace
{
    // The duration is frames divided by the rate: 96000 frames at 48000 Hz print as "2.00 s". The
    // cast to double keeps the fraction, and the rate is shown without its decimals.
    void printReading (const juce::String& path, const AudioFileReader& reader, const LoudnessReading& reading)
    {
        std::cout << path << ": " << describe (reader.getEncoding()) << ", " << reader.getNumChannels() << " channel(s), "
                  << (int) reader.getSampleRate() << " Hz, " << juce::String ((double) reader.getLength() / reader.getSampleRate(), 2) << " s\n"
                  << "  integrated loudness: " << formatDecibels (reading.integratedLufs, 1) << " LUFS"
                  << (reading.measure == LoudnessMeasure::wholeShortClip ? " (over the whole clip: it is shorter than 0.4 s)\n" : "\n")
                  << "  loudness range: " << juce::String (reading.loudnessRangeLu, 1) << " LU\n"
                  << "  true peak: " << formatDecibels (reading.truePeakDb, 1) << " dBTP\n"
                  << "  sample peak: " << formatDecibels (reading.samplePeakDb, 1) << " dBFS\n";
    }

    // Adds the file's details to the object that already holds the loudness figures. The var
    // shares that object by reference count, so properties set through the pointer show in the var
    // returned.
    juce::var readingAsJson (const juce::String& path, const AudioFileReader& reader, const LoudnessReading& reading)
    {
        auto object = loudnessAsJson (reading);
        object.getDynamicObject()->setProperty ("file", path);
        object.getDynamicObject()->setProperty ("format", describe (reader.getEncoding()));
        object.getDynamicObject()->setProperty ("channels", reader.getNumChannels());
        object.getDynamicObject()->setProperty ("sampleRate", reader.getSampleRate());
        object.getDynamicObject()->setProperty ("frames", reader.getLength());
        return object;
    }

    // Has "file" in common with a successful reading, so a consumer can match entries to paths and
    // tell failures by the "error" property.
    juce::var errorAsJson (const juce::String& path, const juce::String& error)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("file", path);
        object->setProperty ("error", error);
        // The var takes over the released object and deletes it when the last reference goes.
        return object.release();
    }
} // namespace

// Measures the files one after another. A file that fails is reported and the rest are still
// measured; the exit code is then 1, even if other files succeeded.
int analyse (const ParsedArguments& arguments)
{
    if (arguments.positional.isEmpty())
        throw UsageError ("analyse takes one or more audio files");

    const auto json = arguments.has ("--json");
    juce::Array<juce::var> results;
    auto anyFailed = false;

    for (const auto& path : arguments.positional)
    {
        // The try block sits inside the loop so that a FileError ends the work on one file and not
        // the whole run. Other exceptions pass through to the caller.
        try
        {
            AudioFileReader reader (juce::File::getCurrentWorkingDirectory().getChildFile (path), path);
            const auto reading = measureLoudness (reader);

            // Text is printed as soon as a file is measured, while JSON entries are collected, as
            // they must form one array.
            if (json)
                results.add (readingAsJson (path, reader, reading));
            else
                printReading (path, reader, reading);
        }
        catch (const FileError& error)
        {
            // Flushing first keeps the readings already printed ahead of the error when both
            // streams go to the same terminal.
            std::cout.flush();
            std::cerr << "volmira-host: " << error.what() << std::endl;
            // With --json a failed file keeps its place in the array, in the order of the
            // arguments. Without it the entry is collected but not printed.
            results.add (errorAsJson (path, error.what()));
            anyFailed = true;
        }
    }

    // An array is written even for a single file, so the output has the same form for one path or
    // many.
    if (json)
        std::cout << juce::JSON::toString (results) << "\n";

    return anyFailed ? 1 : 0;
}

} // namespace host::commands
