/*
 * Turns render's parsed arguments into one checked set of options. Single values are read first,
 * then the levelling options, which depend on one another, and last the positional arguments,
 * whose meaning depends on whether a folder or the demo was asked for. A value out of range or a
 * combination that makes no sense ends in a UsageError, so a RenderOptions that is returned has
 * passed these checks.
 */
#include "RenderOptions.h"

#include <thread>

namespace host
{
namespace
{
    // The help texts in the command table state these two limits as plain text, so a change here
    // needs one there too.
    constexpr int maxBlockSize = 65536;
    constexpr int maxWorkers = 64;
    // Loudness from the quietest speech worth levelling to full scale, and a ceiling from far
    // below full scale up to it.
    constexpr double quietestLufs = -70.0, loudestLufs = 0.0;
    constexpr double lowestCeilingDb = -30.0, highestCeilingDb = 0.0;

    void addParameter (const juce::String& text, RenderOptions& options)
    {
        // Spaces round the "=" are dropped: "gain = 3" sets "gain" to 3. A second value for the
        // same id replaces the first.
        const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto number = parseFiniteFloat (text.fromFirstOccurrenceOf ("=", false, false).trim());

        // Without an "=", the id would be the whole text, hence the separate test for one. "a=b=2"
        // fails as well, since "b=2" is not a number.
        if (id.isEmpty() || ! text.contains ("=") || ! number.has_value())
            throw UsageError ("--param needs id=value with a finite number, not \"" + text + "\"");

        options.parameters[id] = *number;
    }

    SampleFormat parseBits (const juce::String& text)
    {
        if (text == "16")
            return SampleFormat::int16;

        if (text == "24")
            return SampleFormat::int24;

        if (text == "32f")
            return SampleFormat::float32;

        throw UsageError ("--bits needs 16, 24 or 32f, not \"" + text + "\"");
    }

    Container parseFormat (const juce::String& text)
    {
        if (const auto container = containerForName (text))
            return *container;

        throw UsageError ("--format needs wav, aiff, flac, ogg, opus or mp3, not \"" + text + "\"");
    }

    Levelling parseLevelling (const ParsedArguments& arguments)
    {
        Levelling levelling;
        // Gives nothing for an option that was left out, which keeps it apart from a given level
        // of 0.
        const auto level = [&] (const char* option, double min, double max) -> std::optional<double>
        {
            if (const auto text = arguments.value (option))
                return parseNumberInRange (option, *text, min, max);

            return std::nullopt;
        };

        levelling.inputLufs = level ("--input-lufs", quietestLufs, loudestLufs);
        levelling.targetLufs = level ("--target-lufs", quietestLufs, loudestLufs);

        // The ceiling and the two flags below act on levelling to a target, so without
        // --target-lufs they are refused rather than silently ignored.
        if (const auto ceiling = level ("--max-true-peak", lowestCeilingDb, highestCeilingDb))
        {
            if (! levelling.targetLufs.has_value())
                throw UsageError ("--max-true-peak goes with --target-lufs");

            levelling.maxTruePeakDb = *ceiling;
        }

        if (arguments.has ("--no-limiter"))
        {
            if (! levelling.targetLufs.has_value())
                throw UsageError ("--no-limiter goes with --target-lufs");

            levelling.limiter = false;
        }

        if (arguments.has ("--no-rider"))
        {
            if (! levelling.targetLufs.has_value())
                throw UsageError ("--no-rider goes with --target-lufs: the speech rider rides only when levelling to a target");

            levelling.rider = false;
        }

        // A target alone also turns on levelling of the input, at the default level. This comes
        // after the explicit options are read, so a given --input-lufs is kept. The reverse does
        // not hold: --input-lufs alone sets no target.
        if (levelling.targetLufs.has_value() && ! levelling.inputLufs.has_value())
            levelling.inputLufs = Levelling::defaultInputLufs;

        return levelling;
    }

    /** Whether the first argument names a plug-in bundle rather than an audio file: a VST3 or
        LV2 bundle is a folder, and its name ends as a bundle's does. */
    bool namesABundle (const juce::String& argument)
    {
        // A relative path is resolved against the working folder. The extension counts even if
        // nothing exists there, so a mistyped bundle name is still taken as the bundle and not as
        // an input.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        return file.isDirectory() || file.hasFileExtension ("vst3;lv2");
    }

    // Shares out the positional arguments. It reads outputFolder and demo from options, so both
    // must be set before the call. "X.vst3 a.wav b.wav" gives the bundle X.vst3, the input a.wav
    // and the output b.wav; without the first, the bundle stays empty and the other two are read
    // the same way.
    void readFiles (const juce::StringArray& positional, const ParsedArguments& arguments, RenderOptions& options)
    {
        // The bundle may be left out where the plug-in is installed where hosts look.
        auto files = positional;

        if (! files.isEmpty() && namesABundle (files[0]))
        {
            options.bundle = files[0];
            files.remove (0);
        }

        // With a folder, each remaining name is an input, so even two files are two inputs and not
        // an input and an output.
        if (options.rendersIntoFolder())
        {
            if (options.demo)
                throw UsageError ("--demo renders the demo passage into one file (render BUNDLE --demo OUT), not into --out-dir");

            if (files.isEmpty())
                throw UsageError ("render with --out-dir takes one or more input files, after the bundle if it is given");

            options.inputs = files;
            return;
        }

        // Reached only for a one-file render, where these two options would have no effect.
        if (arguments.has ("--jobs") || arguments.has ("--format"))
            throw UsageError ("--jobs and --format go with --out-dir; a one-file render takes OUT's format from its extension");

        if (options.demo)
        {
            if (files.size() != 1)
                throw UsageError ("render --demo takes the output file, after the bundle if it is given: render BUNDLE --demo OUT");

            options.output = files[0];
            return;
        }

        // A lone file is never taken for an output: it is far more often an input whose output
        // was forgotten, and rendering the demo over it would lose the take.
        if (files.size() == 1)
            throw UsageError ("render needs an input and an output: render BUNDLE IN OUT renders " + files[0]
                              + " into the file OUT (render BUNDLE --demo OUT renders the demo passage)");

        if (files.size() != 2)
            throw UsageError ("render takes a bundle, an input file and an output file (render BUNDLE IN OUT), or inputs and --out-dir DIR");

        options.inputs.add (files[0]);
        options.output = files[1];
    }
} // namespace

RenderOptions parseRenderOptions (const ParsedArguments& arguments)
{
    RenderOptions options;
    // The parser refuses empty option values, so an empty string here means that the option was
    // not given; rendersIntoFolder relies on this.
    options.outputFolder = arguments.value ("--out-dir").value_or (juce::String());
    options.presetFile = arguments.value ("--preset").value_or (juce::String());
    options.demo = arguments.has ("--demo");
    options.force = arguments.has ("--force");
    options.json = arguments.has ("--json");
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 worker; 128
    // cores become 64. An explicit --jobs replaces this below.
    options.workers = (int) std::clamp (std::thread::hardware_concurrency(), 1u, (unsigned int) maxWorkers);

    if (const auto block = arguments.value ("--block"))
        options.blockSize = parseWholeNumber ("--block", *block, 1, maxBlockSize);

    if (const auto jobs = arguments.value ("--jobs"))
        options.workers = parseWholeNumber ("--jobs", *jobs, 1, maxWorkers);

    for (const auto& parameter : arguments.values ("--param"))
        addParameter (parameter, options);

    if (const auto bits = arguments.value ("--bits"))
        options.sampleFormat = parseBits (*bits);

    if (const auto quality = arguments.value ("--quality"))
        options.quality = parseNumberInRange ("--quality", *quality, 0.0, 1.0);

    if (const auto format = arguments.value ("--format"))
        options.container = parseFormat (*format);

    options.levelling = parseLevelling (arguments);
    // Comes after the fields above are filled in, as the reading of the files depends on them.
    readFiles (arguments.positional, arguments, options);
    return options;
}
} // namespace host
