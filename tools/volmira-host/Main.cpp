// volmira-host: a small VST3 host on JUCE's own hosting code. It loads a bundle the way a DAW
// does and reports what a DAW sees, renders audio files through it, or photographs its editor.

#include "HostedEditor.h"
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>

namespace
{
constexpr const char* usage =
    "usage: volmira-host info BUNDLE\n"
    "       volmira-host render BUNDLE [IN.wav] OUT.wav [--param id=value ...] [--block N]\n"
    "       volmira-host screenshot BUNDLE OUT.png [--presets]\n";

constexpr double demoSampleRate = 44100.0;
constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 65536;
// Well inside int, so that the input and the latency padded on after it still fit one.
constexpr juce::int64 maxInputLength = std::numeric_limits<int>::max() / 2;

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

void runInfo (const juce::StringArray& args)
{
    if (args.size() != 1)
        fail ("info takes exactly one argument, the bundle");

    auto plugin = loadBundle (args[0], demoSampleRate, defaultBlockSize);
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
}

//==============================================================================
struct RenderOptions
{
    juce::String bundle, input, output;
    std::map<juce::String, float> parameters;
    int blockSize = defaultBlockSize;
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

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--param" || args[i] == "--block")
        {
            if (i + 1 >= args.size())
                fail (args[i] + " needs a value");

            const auto value = args[++i];

            if (args[i - 1] == "--block")
            {
                const auto blockSize = parseWholeNumber (value, 1, maxBlockSize);

                if (! blockSize.has_value())
                    fail ("--block needs a whole number from 1 to " + juce::String (maxBlockSize) + ", not \"" + value + "\"");

                options.blockSize = *blockSize;
            }
            else
            {
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto number = parseFiniteFloat (value.fromFirstOccurrenceOf ("=", false, false).trim());

                if (id.isEmpty() || ! value.contains ("=") || ! number.has_value())
                    fail ("--param needs id=value with a finite number, not \"" + value + "\"");

                options.parameters[id] = *number;
            }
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

    if (positional.size() < 2 || positional.size() > 3)
        fail ("render takes a bundle, an optional input WAV and an output WAV");

    options.bundle = positional[0];
    options.input = positional.size() == 3 ? positional[1] : juce::String();
    options.output = positional[positional.size() - 1];
    return options;
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = demoSampleRate;
};

// A WAV header can declare gigabytes of audio that the file does not hold; mapping the data
// chunk shows how much of it is really there.
bool holdsDeclaredAudio (const juce::File& file, juce::int64 lengthInSamples)
{
    if (lengthInSamples == 0)
        return true;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (juce::WavAudioFormat().createMemoryMappedReader (file));
    return mapped != nullptr && mapped->mapEntireFile()
           && mapped->getMappedSection() == juce::Range<juce::int64> (0, lengthInSamples);
}

// A reader for a WAV file that holds all the audio its header declares, or null and the reason.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file, juce::String& problem)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
    {
        problem = stream->getStatus().getErrorMessage();
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->numChannels < 1)
        problem = "not a WAV file";
    else if (! holdsDeclaredAudio (file, reader->lengthInSamples))
        problem = "the file holds less audio than its header declares";
    else
        return reader;

    return nullptr;
}

bool streamFailed (const juce::AudioFormatReader& reader)
{
    const auto* stream = dynamic_cast<const juce::FileInputStream*> (reader.input);
    return stream == nullptr || stream->getStatus().failed();
}

Audio readWav (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! file.existsAsFile())
        fail ("input file not found: " + path);

    juce::String problem;
    const auto reader = openWav (file, problem);

    if (reader == nullptr)
        fail ("cannot read " + path + ": " + problem);

    if (reader->lengthInSamples > maxInputLength)
        fail ("cannot render " + path + ": longer than " + juce::String (maxInputLength) + " samples");

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    // The reader pads a failed read with silence, so the stream says whether it failed.
    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true) || streamFailed (*reader))
        fail ("cannot read " + path);

    return audio;
}

// Two seconds of a quiet 220 Hz tone that the compressor raises, then two seconds of a loud one
// that it leaves alone apart from the make-up gain and the clipper.
Audio makeDemoPassage()
{
    constexpr int sectionLength = (int) demoSampleRate * 2;
    Audio audio;
    audio.samples.setSize (2, 2 * sectionLength);

    for (int i = 0; i < audio.samples.getNumSamples(); ++i)
    {
        const auto amplitude = i < sectionLength ? 0.03f : 0.5f;
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / demoSampleRate);

        for (int channel = 0; channel < 2; ++channel)
            audio.samples.setSample (channel, i, value);
    }

    return audio;
}

juce::String cannotWrite (const juce::String& path, const juce::Result& status)
{
    return "cannot write " + path + (status.failed() ? ": " + status.getErrorMessage() : juce::String());
}

void writeWav (const juce::File& file, const Audio& audio, const juce::String& path)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        fail (cannotWrite (path, stream->getStatus()));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), audio.sampleRate,
                                                                          (unsigned int) audio.samples.getNumChannels(),
                                                                          32, {}, 0));
    if (writer == nullptr)
        fail ("cannot write a WAV file with " + juce::String (audio.samples.getNumChannels()) + " channels at this rate");

    auto& output = *stream.release(); // the writer owns it now

    const auto written = writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples())
                         && writer->flush();
    output.flush(); // writes out the buffer and syncs: a full disk may only show here

    if (! written || output.getStatus().failed())
        fail (cannotWrite (path, output.getStatus()));
}

// FileOutputStream does not report every short write, so the file is read back from the disk.
void checkWrittenWav (const juce::File& file, const Audio& audio, const juce::String& path)
{
    juce::String problem;
    const auto reader = openWav (file, problem);

    if (reader == nullptr || (int) reader->numChannels != audio.samples.getNumChannels()
        || reader->lengthInSamples != audio.samples.getNumSamples())
        fail ("cannot write " + path + ": the file on disk came out incomplete");
}

void writeWavAtomically (const juce::String& path, const Audio& audio)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! target.getParentDirectory().isDirectory())
        fail ("output folder does not exist: " + target.getParentDirectory().getFullPathName());

    // Written next to the target and moved over it once it is complete on disk, so a failed write
    // leaves the target as it was and no half-written file; the temporary deletes itself.
    juce::TemporaryFile temporary (target);
    writeWav (temporary.getFile(), audio, path);
    checkWrittenWav (temporary.getFile(), audio, path);

    if (! temporary.overwriteTargetFileWithTemporary())
        fail ("cannot write " + path);
}

void applyParameters (juce::AudioPluginInstance& plugin, const std::map<juce::String, float>& values)
{
    for (const auto& [id, value] : values)
    {
        auto* parameter = volmira::findParameter (plugin, id);

        if (parameter == nullptr)
            fail ("the plug-in has no parameter \"" + id + "\"");

        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }
}

// Renders like a DAW's bounce: the plug-in's reported latency is compensated, so the output
// lines up with the input and has the same length.
juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize, int latency)
{
    const auto channels = input.getNumChannels();
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> padded (channels, length + latency);
    padded.clear();

    for (int channel = 0; channel < channels; ++channel)
        padded.copyFrom (channel, 0, input, channel, 0, length);

    juce::MidiBuffer midi;

    for (int start = 0; start < padded.getNumSamples(); start += blockSize)
    {
        const auto count = std::min (blockSize, padded.getNumSamples() - start);
        juce::AudioBuffer<float> block (padded.getArrayOfWritePointers(), channels, start, count);
        plugin.processBlock (block, midi);
    }

    juce::AudioBuffer<float> output (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        output.copyFrom (channel, 0, padded, channel, latency, length);

    return output;
}

float peakDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    auto peak = 0.0f;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, start, length));

    return juce::Decibels::gainToDecibels (peak, -120.0f);
}

void runRender (const juce::StringArray& args)
{
    const auto options = parseRenderOptions (args);
    const auto isDemo = options.input.isEmpty();
    auto audio = isDemo ? makeDemoPassage() : readWav (options.input);
    const auto channels = audio.samples.getNumChannels();

    auto plugin = loadBundle (options.bundle, audio.sampleRate, options.blockSize);

    auto layout = plugin->getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (channels);

    if (! plugin->setBusesLayout (layout))
        fail ("the plug-in does not accept " + juce::String (channels) + " channels");

    applyParameters (*plugin, options.parameters);
    volmira::prepareAndSettle (*plugin, audio.sampleRate, options.blockSize);
    const auto latency = plugin->getLatencySamples();

    Audio rendered { process (*plugin, audio.samples, options.blockSize, latency), audio.sampleRate };
    plugin->releaseResources();
    writeWavAtomically (options.output, rendered);

    std::cout << "rendered " << (isDemo ? juce::String ("the demo passage") : options.input) << " through "
              << plugin->getName() << ": " << channels << " channel(s), " << (int) audio.sampleRate << " Hz, "
              << audio.samples.getNumSamples() << " samples, block " << options.blockSize << "\n"
              << "latency: " << latency << " samples (compensated in the output)\n";

    if (isDemo)
    {
        const auto half = audio.samples.getNumSamples() / 2;
        // Skip the first half second of each section, while the compressor settles.
        const auto settle = (int) (audio.sampleRate / 2);
        std::cout << juce::String::formatted ("quiet section: in %.1f dBFS peak, out %.1f dBFS peak\n",
                                              peakDb (audio.samples, settle, half - settle),
                                              peakDb (rendered.samples, settle, half - settle))
                  << juce::String::formatted ("loud section:  in %.1f dBFS peak, out %.1f dBFS peak\n",
                                              peakDb (audio.samples, half + settle, half - settle),
                                              peakDb (rendered.samples, half + settle, half - settle));
    }

    std::cout << "wrote " << juce::File::getCurrentWorkingDirectory().getChildFile (options.output).getFullPathName() << "\n";
}

void runScreenshot (const juce::StringArray& args)
{
    juce::StringArray positional (args);
    const auto withPresets = positional.contains ("--presets");
    positional.removeString ("--presets");

    if (positional.size() != 2 || positional[1].startsWith ("--"))
        fail ("screenshot takes a bundle, an output PNG and optionally --presets");

    const volmira::DisplaySession display;

    if (! display.isAvailable())
        fail ("no X display to open the editor on (run under xvfb-run -a)");

    auto plugin = loadBundle (positional[0], demoSampleRate, defaultBlockSize);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    juce::String error;

    if (! volmira::writeEditorSnapshot (*plugin, target, withPresets, error))
        fail (error);

    std::cout << "wrote " << target.getFullPathName() << "\n";
}

/** What follows the command's name. The arguments are kept as they were given, quotes included. */
juce::StringArray argumentsAfterCommand (const juce::ArgumentList& args)
{
    juce::StringArray rest;

    for (int i = 1; i < args.size(); ++i)
        rest.add (args[i].text);

    return rest;
}

juce::ConsoleApplication::Command command (const char* name, const char* syntax, const char* description,
                                           void (*run) (const juce::StringArray&))
{
    return { name, syntax, description, {}, [run] (const juce::ArgumentList& args)
    {
        run (argumentsAfterCommand (args));

        if (! std::cout.flush())
            fail ("cannot write to standard output");
    } };
}

int run (const juce::ArgumentList& args)
{
    juce::ConsoleApplication app;
    app.addCommand (command ("info", "info BUNDLE", "what a host sees of the plug-in", runInfo));
    app.addCommand (command ("render", "render BUNDLE [IN.wav] OUT.wav [--param id=value ...] [--block N]",
                             "renders a WAV file or the demo passage through the plug-in", runRender));
    app.addCommand (command ("screenshot", "screenshot BUNDLE OUT.png [--presets]",
                             "photographs the plug-in's editor", runScreenshot));
    app.addDefaultCommand ({ {}, {}, {}, {}, [] (const juce::ArgumentList& unknown)
    {
        if (unknown.size() == 0)
            juce::ConsoleApplication::fail (juce::String (usage).trimEnd(), 2);

        fail ("unknown command \"" + unknown[0].text + "\" (run without arguments for usage)");
    } });

    // The command must come first, so that a file named like one is never taken for it.
    return app.findAndRunCommand (args, true);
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
