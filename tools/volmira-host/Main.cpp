// volmira-host: a small VST3 host on JUCE's own hosting code. It loads a bundle the way a DAW
// does and reports what a DAW sees, renders audio files through it, or photographs its editor.

#include "Batch.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "Measurements.h"
#include "PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

namespace
{
constexpr const char* renderSyntax =
    "render BUNDLE [IN] OUT [--preset FILE] [--param id=value ...] [--block N]\n"
    "       volmira-host render BUNDLE IN... --out-dir DIR [--force] [--jobs N] [--preset FILE] [--param id=value ...] [--block N]";

constexpr const char* usage =
    "usage: volmira-host info BUNDLE\n"
    "       volmira-host render BUNDLE [IN] OUT [--preset FILE] [--param id=value ...] [--block N]\n"
    "       volmira-host render BUNDLE IN... --out-dir DIR [--force] [--jobs N] [--preset FILE] [--param id=value ...] [--block N]\n"
    "       volmira-host analyse FILE...\n"
    "       volmira-host curve BUNDLE\n"
    "       volmira-host trace BUNDLE\n"
    "       volmira-host screenshot BUNDLE OUT.png [--presets]\n";

constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 65536;
constexpr int maxWorkers = 64;

[[noreturn]] void fail (const juce::String& message)
{
    juce::ConsoleApplication::fail ("volmira-host: " + message);
    std::abort(); // fail() always throws
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::String& path, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = volmira::loadBundle (juce::File::getCurrentWorkingDirectory().getChildFile (path), sampleRate, blockSize, error);

    if (instance == nullptr)
        fail (error);

    return instance;
}

juce::String describeLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    return layout.getMainInputChannelSet().getDescription() + " -> "
         + layout.getMainOutputChannelSet().getDescription();
}

void printBuses (juce::AudioPluginInstance& plugin)
{
    for (const bool isInput : { true, false })
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
            if (auto* bus = plugin.getBus (isInput, i))
                std::cout << (isInput ? "input bus " : "output bus ") << i << ": \"" << bus->getName()
                          << "\", " << bus->getDefaultLayout().getDescription()
                          << (bus->isEnabledByDefault() ? ", enabled" : ", disabled") << "\n";

    const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> candidates[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic() },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
    };

    const auto original = plugin.getBusesLayout();
    juce::StringArray accepted;

    for (const auto& [in, out] : candidates)
    {
        auto layout = original;
        layout.getChannelSet (true, 0) = in;
        layout.getChannelSet (false, 0) = out;

        if (plugin.checkBusesLayoutSupported (layout))
            accepted.add (describeLayout (layout));
    }

    std::cout << "accepted layouts: " << accepted.joinIntoString ("; ") << "\n";
}

void printParameters (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    std::cout << "parameters: " << parameters.size() << "\n";

    for (auto* parameter : parameters)
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto defaultValue = parameter->getDefaultValue();

        std::cout << "  [" << parameter->getParameterIndex() << "] id=" << (hosted != nullptr ? hosted->getParameterID() : juce::String())
                  << " name=\"" << parameter->getName (64) << "\""
                  << " unit=\"" << parameter->getLabel() << "\""
                  << " default=" << juce::String (defaultValue, 6)
                  << " (\"" << parameter->getText (defaultValue, 64) << "\")"
                  << " steps=" << (parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps()
                                       ? juce::String ("continuous")
                                       : juce::String (parameter->getNumSteps()))
                  << (parameter->isAutomatable() ? "" : " not-automatable")
                  << "\n";
    }
}

int runInfo (const juce::StringArray& args)
{
    if (args.size() != 1)
        fail ("info takes exactly one argument, the bundle");

    auto plugin = loadBundle (args[0], host::demoSampleRate, defaultBlockSize);
    const auto description = plugin->getPluginDescription();

    std::cout << "name: " << description.name << "\n"
              << "vendor: " << description.manufacturerName << "\n"
              << "version: " << description.version << "\n"
              << "category: " << description.category << "\n"
              << "format: " << description.pluginFormatName << "\n"
              << "has editor: " << (plugin->hasEditor() ? "yes" : "no") << "\n"
              << "midi in/out: " << (plugin->acceptsMidi() ? "yes" : "no") << "/" << (plugin->producesMidi() ? "yes" : "no") << "\n";

    printBuses (*plugin);
    printParameters (*plugin);

    for (const auto rate : { 44100.0, 48000.0 })
    {
        volmira::prepareAndSettle (*plugin, rate, defaultBlockSize);
        std::cout << "latency at " << (int) rate << " Hz: " << plugin->getLatencySamples() << " samples\n";
        plugin->releaseResources();
    }

    std::cout << "tail: " << plugin->getTailLengthSeconds() << " s\n";

    return 0;
}

//==============================================================================
struct RenderOptions
{
    juce::String bundle, input, output;
    juce::String presetFile, outputFolder;
    std::map<juce::String, float> parameters;
    int blockSize = defaultBlockSize;
    int workers = (int) std::max (1u, std::thread::hardware_concurrency());
    bool force = false;
    juce::StringArray inputs; // with --out-dir
};

// A number too big for an int is refused, never wrapped round into range.
std::optional<int> parseWholeNumber (const juce::String& text, int min, int max)
{
    const auto utf8 = text.toStdString();
    const auto* end = utf8.data() + utf8.size();
    int value = 0;
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    if (error != std::errc() || stop != end || value < min || value > max)
        return {};

    return value;
}

// Parameter values are floats: text that does not parse whole, a number that overflows or
// underflows a float, NaN and infinity are refused here rather than clamped in the plug-in.
std::optional<float> parseFiniteFloat (const juce::String& text)
{
    const auto utf8 = (text.startsWithChar ('+') ? text.substring (1) : text).toStdString();
    const auto* end = utf8.data() + utf8.size();
    float value = 0.0f;
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return {};

    return value;
}

int parseWholeNumberOption (const juce::String& option, const juce::String& value, int max)
{
    const auto number = parseWholeNumber (value, 1, max);

    if (! number.has_value())
        fail (option + " needs a whole number from 1 to " + juce::String (max) + ", not \"" + value + "\"");

    return *number;
}

void parseParameter (const juce::String& value, RenderOptions& options)
{
    const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto number = parseFiniteFloat (value.fromFirstOccurrenceOf ("=", false, false).trim());

    if (id.isEmpty() || ! value.contains ("=") || ! number.has_value())
        fail ("--param needs id=value with a finite number, not \"" + value + "\"");

    options.parameters[id] = *number;
}

void applyOption (const juce::String& option, const juce::String& value, RenderOptions& options)
{
    if (option == "--block")
        options.blockSize = parseWholeNumberOption (option, value, maxBlockSize);
    else if (option == "--jobs")
        options.workers = parseWholeNumberOption (option, value, maxWorkers);
    else if (option == "--param")
        parseParameter (value, options);
    else if (option == "--preset")
        options.presetFile = value;
    else
        options.outputFolder = value;
}

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;
    const juce::StringArray optionsWithValues { "--param", "--block", "--preset", "--out-dir", "--jobs" };

    for (int i = 0; i < args.size(); ++i)
    {
        if (optionsWithValues.contains (args[i]))
        {
            if (i + 1 >= args.size())
                fail (args[i] + " needs a value");

            applyOption (args[i], args[i + 1], options);
            ++i;
        }
        else if (args[i] == "--force")
        {
            options.force = true;
        }
        else if (args[i].startsWith ("--"))
        {
            fail ("unknown option " + args[i]);
        }
        else
        {
            positional.add (args[i]);
        }
    }

    if (options.outputFolder.isNotEmpty())
    {
        if (positional.size() < 2)
            fail ("render with --out-dir takes a bundle and one or more input files");

        options.bundle = positional[0];
        options.inputs = juce::StringArray (positional.begin() + 1, positional.size() - 1);
        return options;
    }

    if (options.force || args.contains ("--jobs"))
        fail ("--force and --jobs go with --out-dir");

    if (positional.size() < 2 || positional.size() > 3)
        fail ("render takes a bundle, an optional input file and an output file, or inputs and --out-dir");

    options.bundle = positional[0];
    options.input = positional.size() == 3 ? positional[1] : juce::String();
    options.output = positional[positional.size() - 1];
    return options;
}

juce::File fromWorkingDirectory (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

host::RenderSettings makeSettings (const RenderOptions& options)
{
    // Through JUCE 7.0.5's LV2 hosting, set values never reach the plug-in and the latency is
    // known only once it has run: a render would silently use the defaults, uncompensated.
    if (options.bundle.endsWithIgnoreCase (".lv2"))
        fail ("render needs the VST3 bundle: this host cannot set or compensate an LV2 plug-in");

    host::RenderSettings settings;
    settings.parameters = options.parameters;
    settings.blockSize = options.blockSize;

    if (options.presetFile.isNotEmpty())
    {
        juce::String error;
        settings.presetState = volmira::readPresetAsHostedState (fromWorkingDirectory (options.presetFile), error);

        if (! settings.presetState.has_value())
            fail (error);
    }

    return settings;
}

void printDemoPeaks (const juce::AudioBuffer<float>& input, const juce::File& output)
{
    const auto reader = host::openAudioFile (output, output.getFullPathName());
    juce::AudioBuffer<float> rendered ((int) reader->numChannels, (int) reader->lengthInSamples);
    host::readBlock (*reader, rendered, 0, rendered.getNumSamples(), output.getFullPathName());

    const auto half = input.getNumSamples() / 2;
    // Skip the first half second of each section, while the compressor settles.
    const auto settle = (int) (host::demoSampleRate / 2);
    const auto peakDb = [] (const juce::AudioBuffer<float>& audio, int start, int length)
    { return host::peakDb (audio, start, length, -120.0); };
    std::cout << juce::String::formatted ("quiet section: in %.1f dBFS peak, out %.1f dBFS peak\n",
                                          peakDb (input, settle, half - settle),
                                          peakDb (rendered, settle, half - settle))
              << juce::String::formatted ("loud section:  in %.1f dBFS peak, out %.1f dBFS peak\n",
                                          peakDb (input, half + settle, half - settle),
                                          peakDb (rendered, half + settle, half - settle));
}

void renderOneFile (const RenderOptions& options)
{
    const auto isDemo = options.input.isEmpty();
    const auto demo = host::makeDemoPassage();
    const auto reader = isDemo ? std::make_unique<host::BufferReader> (demo, host::demoSampleRate)
                               : host::openAudioFile (fromWorkingDirectory (options.input), options.input);

    host::Renderer renderer (fromWorkingDirectory (options.bundle), makeSettings (options));
    const auto target = fromWorkingDirectory (options.output);
    const host::RenderJob job { reader.get(), options.input, target, host::formatForExtension (target).value_or (host::FileFormat::wav), options.output, true };
    std::atomic<float> progress { 0.0f };
    const std::atomic<bool> neverCancelled { false };
    const auto report = renderer.render (job, progress, neverCancelled);

    std::cout << "rendered " << (isDemo ? juce::String ("the demo passage") : options.input) << " through "
              << renderer.getPluginName() << ": " << report.channels << " channel(s), " << (int) report.sampleRate
              << " Hz, " << report.length << " samples, block " << options.blockSize << "\n"
              << "latency: " << report.latency << " samples (compensated in the output)\n";

    if (isDemo)
        printDemoPeaks (demo, target);

    std::cout << "wrote " << target.getFullPathName() << "\n";
}

int runRender (const juce::StringArray& args)
{
    const auto options = parseRenderOptions (args);

    try
    {
        if (options.outputFolder.isEmpty())
        {
            renderOneFile (options);
            return 0;
        }

        const auto folder = fromWorkingDirectory (options.outputFolder);

        if (! folder.isDirectory() && ! folder.createDirectory())
            fail ("cannot create the output folder " + folder.getFullPathName());

        // Ctrl-C stops the workers, which abandon their files: nothing half-written is left.
        std::signal (SIGINT, [] (int)
                     { host::cancelBatch(); });

        return host::renderBatch ({ fromWorkingDirectory (options.bundle), options.inputs, folder, makeSettings (options), options.force, options.workers });
    }
    catch (const host::FileError& error)
    {
        fail (error.what());
    }
}

//==============================================================================
int runAnalyse (const juce::StringArray& args)
{
    if (args.isEmpty())
        fail ("analyse takes one or more audio files");

    auto anyFailed = false;

    for (const auto& path : args)
    {
        try
        {
            const auto reader = host::openAudioFile (fromWorkingDirectory (path), path);
            const auto reading = host::measureLoudness (*reader, path);
            std::cout << path << ": " << (int) reader->numChannels << " channel(s), " << (int) reader->sampleRate << " Hz, "
                      << juce::String ((double) reader->lengthInSamples / reader->sampleRate, 2) << " s\n"
                      << "  integrated loudness: " << host::formatDecibels (reading.integratedLufs, 1) << " LUFS\n"
                      << "  loudness range: " << juce::String (reading.loudnessRangeLu, 1) << " LU\n"
                      << "  sample peak: " << host::formatDecibels (reading.samplePeakDb, 1) << " dBFS\n";
        }
        catch (const host::FileError& error)
        {
            std::cout.flush();
            std::cerr << "volmira-host: " << error.what() << std::endl;
            anyFailed = true;
        }
    }

    return anyFailed ? 1 : 0;
}

//==============================================================================
int runCurve (const juce::StringArray& args)
{
    if (args.size() != 1)
        fail ("curve takes exactly one argument, the bundle");

    std::cout << "# Volmira's static transfer curve: steady 1 kHz tones at 48 kHz, rendered through " << args[0] << "\n"
              << "# sensitivity  input_dBFS  output_dBFS  boost_dB (peak levels; boost = output - input)\n";

    for (const auto sensitivity : { 1, 5, 10 })
    {
        host::RenderSettings settings;
        settings.parameters["sensitivity"] = (float) sensitivity;
        host::Renderer renderer (fromWorkingDirectory (args[0]), settings);

        for (const auto& point : host::measureTransferCurve (renderer))
            std::cout << juce::String::formatted ("%d %.1f %.3f %.3f\n", sensitivity, point.inputDb, point.outputDb, point.outputDb - point.inputDb);

        // Two blank lines part the data sets for gnuplot.
        std::cout << "\n\n";
    }

    return 0;
}

int runTrace (const juce::StringArray& args)
{
    if (args.size() != 1)
        fail ("trace takes exactly one argument, the bundle");

    constexpr double windowSeconds = 0.01;
    const auto demo = host::makeDemoPassage();
    host::Renderer renderer (fromWorkingDirectory (args[0]), {});
    const auto trace = host::traceLevels (demo, renderer.render (demo, host::demoSampleRate), host::demoSampleRate, windowSeconds);

    std::cout << "# The demo passage rendered through " << args[0] << " with the default settings\n"
              << "# time_s  input_dBFS  output_dBFS  boost_dB (peak levels in 10 ms windows; boost = output - input)\n";

    for (size_t i = 0; i < trace.windows.size(); ++i)
    {
        const auto& window = trace.windows[i];
        std::cout << juce::String::formatted ("%.2f %.2f %.2f %.2f\n", (double) i * windowSeconds, window.inputDb, window.outputDb, window.outputDb - window.inputDb);
    }

    return 0;
}

int runScreenshot (const juce::StringArray& args)
{
    juce::StringArray positional (args);
    const auto withPresets = positional.contains ("--presets");
    positional.removeString ("--presets");

    if (positional.size() != 2 || positional[1].startsWith ("--"))
        fail ("screenshot takes a bundle, an output PNG and optionally --presets");

    const volmira::DisplaySession display;

    if (! display.isAvailable())
        fail ("no X display to open the editor on (run under xvfb-run -a)");

    auto plugin = loadBundle (positional[0], host::demoSampleRate, defaultBlockSize);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    juce::String error;

    if (! volmira::writeEditorSnapshot (*plugin, target, withPresets, error))
        fail (error);

    std::cout << "wrote " << target.getFullPathName() << "\n";

    return 0;
}

/** What follows the command's name. The arguments are kept as they were given, quotes included. */
juce::StringArray argumentsAfterCommand (const juce::ArgumentList& args)
{
    juce::StringArray rest;

    for (int i = 1; i < args.size(); ++i)
        rest.add (args[i].text);

    return rest;
}

/** A command that runs one of the functions above. Those that work on many files go on past a
    failed one and return 1 at the end; their failures have been reported already. */
juce::ConsoleApplication::Command command (const char* name, const char* syntax, const char* description, int (*run) (const juce::StringArray&), int& exitCode)
{
    return { name, syntax, description, {}, [run, &exitCode] (const juce::ArgumentList& args)
             {
                 exitCode = run (argumentsAfterCommand (args));

                 if (! std::cout.flush())
                     fail ("cannot write to standard output");
             } };
}

int run (const juce::ArgumentList& args)
{
    juce::ConsoleApplication app;
    int exitCode = 0;
    app.addCommand (command ("info", "info BUNDLE", "what a host sees of the plug-in", runInfo, exitCode));
    app.addCommand (command ("render", renderSyntax, "renders audio files or the demo passage through the plug-in", runRender, exitCode));
    app.addCommand (command ("analyse", "analyse FILE...", "measures loudness (EBU R128) and peak", runAnalyse, exitCode));
    app.addCommand (command ("curve", "curve BUNDLE", "measures the static transfer curve", runCurve, exitCode));
    app.addCommand (command ("trace", "trace BUNDLE", "measures the demo passage's levels over time", runTrace, exitCode));
    app.addCommand (command ("screenshot", "screenshot BUNDLE OUT.png [--presets]", "photographs the plug-in's editor", runScreenshot, exitCode));
    app.addDefaultCommand ({ {}, {}, {}, {}, [] (const juce::ArgumentList& unknown)
                             {
                                 if (unknown.size() == 0)
                                     juce::ConsoleApplication::fail (juce::String (usage).trimEnd(), 2);

                                 fail ("unknown command \"" + unknown[0].text + "\" (run without arguments for usage)");
                             } });

    // The command must come first, so that a file named like one is never taken for it.
    const auto failure = app.findAndRunCommand (args, true);
    return failure != 0 ? failure : exitCode;
}
} // namespace

int main (int argc, char** argv)
{
    // Past a file-size limit a write should fail with an error we report, not kill the process.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::ArgumentList args ("volmira-host", juce::StringArray());

    for (int i = 1; i < argc; ++i)
        args.arguments.add ({ juce::String::fromUTF8 (argv[i]) });

    try
    {
        return run (args);
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "volmira-host: out of memory\n";
    }
    catch (const std::exception& exception)
    {
        std::cerr << "volmira-host: " << exception.what() << "\n";
    }

    return 1;
}
