// render: one file, the demo passage, or many files into a folder, through the plug-in.

#include "Commands.h"
#include "LevellingLibrary.h"
#include "PresetFile.h"
#include "commandline/RenderOptions.h"
#include "rendering/Batch.h"
#include "rendering/Measurements.h"
#include "system/Process.h"

#include <iostream>

namespace host::commands
{
namespace
{
    juce::File fromWorkingDirectory (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** The bundle given, or else the one installed where hosts look, which the tool names. */
    juce::File bundleToUse (const RenderOptions& options)
    {
        if (options.bundle.isNotEmpty())
            return fromWorkingDirectory (options.bundle);

        for (const auto& folder : process::vst3Folders())
        {
            if (const auto installed = folder.getChildFile ("Volmira.vst3"); installed.isDirectory())
            {
                std::cerr << "using the plug-in installed at " << installed.getFullPathName() << "\n";
                return installed;
            }
        }

        juce::StringArray looked;

        for (const auto& folder : process::vst3Folders())
            looked.add (folder.getChildFile ("Volmira.vst3").getFullPathName());

        throw UsageError ("no bundle was given, and Volmira is not installed where hosts look (" + looked.joinIntoString (", ")
                          + "): give the bundle first, render BUNDLE IN OUT");
    }

    RenderSettings makeSettings (const RenderOptions& options)
    {
        // Through JUCE 7.0.5's LV2 hosting, set values never reach the plug-in and the latency is
        // known only once it has run: a render would silently use the defaults, uncompensated.
        if (options.bundle.endsWithIgnoreCase (".lv2"))
            throw UsageError ("render needs the VST3 bundle: this host cannot set or compensate an LV2 plug-in");

        RenderSettings settings;
        settings.parameters = options.parameters;
        settings.blockSize = options.blockSize;

        if (options.presetFile.isNotEmpty())
        {
            juce::String error;
            settings.preset = host::readPresetForHost (fromWorkingDirectory (options.presetFile), error);
            settings.presetName = options.presetFile;

            if (! settings.preset.has_value())
                throw FileError (error);
        }

        return settings;
    }

    juce::Array<juce::File> filesReadBesidesAudio (const RenderOptions& options)
    {
        juce::Array<juce::File> files;

        if (options.presetFile.isNotEmpty())
            files.add (fromWorkingDirectory (options.presetFile));

        return files;
    }

    /** Refuses, before anything is rendered, an output that would replace what the render reads
        or, without --force, any file at all. */
    void checkOutputMayBeWritten (const RenderOptions& options, const juce::File& target)
    {
        auto readFiles = filesReadBesidesAudio (options);

        for (const auto& input : options.inputs)
            readFiles.insert (0, fromWorkingDirectory (input));

        for (const auto& read : readFiles)
            if (files::isSameFile (target, read))
                throw UsageError ("cannot write " + options.output + ": it is " + (read == readFiles.getFirst() && ! options.inputs.isEmpty() ? "the input itself" : "one of the render's inputs")
                                  + ", which is never replaced (render BUNDLE IN OUT writes another file)");

        if (target.exists() && ! options.force)
            throw UsageError ("cannot write " + options.output + ": it already exists (--force replaces it)");
    }

    void printDemoPeaks (const juce::AudioBuffer<float>& input, const juce::File& output)
    {
        AudioFileReader reader (output, output.getFullPathName());
        juce::AudioBuffer<float> rendered (reader.getNumChannels(), (int) reader.getLength());
        reader.read (rendered, rendered.getNumSamples());

        const auto half = input.getNumSamples() / 2;
        // Skip the first half second of each section, while the compressor settles.
        const auto settle = (int) (demoSampleRate / 2);
        const auto peak = [] (const juce::AudioBuffer<float>& audio, int start, int length)
        { return peakDb (audio, start, length, -120.0); };
        std::cout << juce::String::formatted ("quiet section: in %.1f dBFS peak, out %.1f dBFS peak\n",
                                              peak (input, settle, half - settle),
                                              peak (rendered, settle, half - settle))
                  << juce::String::formatted ("loud section:  in %.1f dBFS peak, out %.1f dBFS peak\n",
                                              peak (input, half + settle, half - settle),
                                              peak (rendered, half + settle, half - settle));
    }

    int renderOneFile (const RenderOptions& options)
    {
        const auto target = fromWorkingDirectory (options.output);
        checkOutputMayBeWritten (options, target);
        const auto container = containerForExtension (target);

        if (! container.has_value())
            throw UsageError ("cannot write " + options.output + ": its extension names no format this tool writes (.wav, .aif, .aiff, .flac, .ogg, .opus or .mp3)");

        const auto isDemo = options.demo;
        const auto demo = makeDemoPassage();
        std::unique_ptr<AudioInput> input;
        // The demo passage is made in floating point, as a DAW's own audio is.
        Encoding source { Container::wav, SampleFormat::float32 };

        if (isDemo)
        {
            input = std::make_unique<BufferInput> (demo, demoSampleRate);
        }
        else
        {
            auto file = std::make_unique<AudioFileReader> (fromWorkingDirectory (options.inputs[0]), options.inputs[0]);
            source = file->getEncoding();
            input = std::move (file);
        }

        const auto encoding = chooseOutputEncoding (source, *container, options.sampleFormat, options.output);
        Renderer renderer (bundleToUse (options), makeSettings (options));
        const LevellingJob job { input.get(), isDemo ? juce::String ("the demo passage") : options.inputs[0], target, encoding, options.output, options.force, false, options.quality, options.levelling };
        std::atomic<float> progress { 0.0f };
        const auto started = juce::Time::getMillisecondCounterHiRes();
        FileResult result { job.inputName, target, {}, {}, 0.0 };
        // With --json, standard output holds the JSON document alone.
        renderShowingProgress (juce::File (job.inputName).getFileName(), progress, options.json ? files::standardError : files::standardOutput, [&]
                               { result.report = renderer.render (job, progress); });
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (options.json)
        {
            std::cout << summaryAsJson ({ result }) << "\n";
            return exitCodeFor ({ result });
        }

        const auto& report = *result.report;
        std::cout << "rendered " << job.inputName << " through " << renderer.getPluginName() << ": " << report.channels
                  << " channel(s), " << (int) report.sampleRate << " Hz, " << report.length << " samples, block " << options.blockSize << "\n"
                  << "latency: " << report.latency << " samples (compensated in the output)\n";

        if (isDemo)
            printDemoPeaks (demo, target);

        printSummaryTable (std::cout, { result });
        std::cout << "wrote " << target.getFullPathName() << " (" << describe (encoding) << ")\n";
        return exitCodeFor ({ result });
    }

    int renderIntoFolder (const RenderOptions& options)
    {
        BatchOptions batch;
        batch.settings = makeSettings (options);
        const auto folder = fromWorkingDirectory (options.outputFolder);

        // The folder is made only when its first file is written, so a batch that writes
        // nothing leaves nothing behind.
        if (folder.existsAsFile())
            throw UsageError ("--out-dir " + options.outputFolder + " is a file, not a folder");

        batch.bundle = bundleToUse (options);
        batch.inputs = options.inputs;
        batch.outputFolder = folder;
        batch.levelling = options.levelling;
        batch.container = options.container;
        batch.sampleFormat = options.sampleFormat;
        batch.quality = options.quality;
        batch.otherInputs = filesReadBesidesAudio (options);
        batch.mayReplace = options.force;
        batch.workers = options.workers;
        batch.json = options.json;
        return renderBatch (batch);
    }
} // namespace

int render (const ParsedArguments& arguments)
{
    const auto options = parseRenderOptions (arguments);
    return options.rendersIntoFolder() ? renderIntoFolder (options) : renderOneFile (options);
}
} // namespace host::commands
