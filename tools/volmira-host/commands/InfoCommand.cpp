// info: what a host sees of the plug-in.

#include "Commands.h"
#include "HostedPlugin.h"
#include "LevellingLibrary.h"
#include "Lv2Metadata.h"
#include "commandline/OptionValues.h"

#include <iostream>

namespace host::commands
{
namespace
{
    // The rate and block size the plug-in is loaded with. The latency readings prepare it again at
    // their own rates but keep this block size.
    constexpr double infoSampleRate = 44100.0;
    constexpr int infoBlockSize = 512;

    juce::String describeLayout (const juce::AudioProcessor::BusesLayout& layout)
    {
        return layout.getMainInputChannelSet().getDescription() + " -> "
               + layout.getMainOutputChannelSet().getDescription();
    }

    // Prints the buses the plug-in declares, then tries a fixed list of main input and output
    // layouts and prints those it accepts. A layout outside the list is not reported, even if the
    // plug-in would take it.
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

        // Each candidate starts from this copy with just the first input and output bus replaced,
        // so further buses, such as a side chain, keep their current layout during the test.
        const auto original = plugin.getBusesLayout();
        juce::StringArray accepted;

        for (const auto& [in, out] : candidates)
        {
            auto layout = original;
            layout.getChannelSet (true, 0) = in;
            layout.getChannelSet (false, 0) = out;

            // This asks whether the layout would do without applying it, so the plug-in keeps its
            // own layout for the readings that follow.
            if (plugin.checkBusesLayoutSupported (layout))
                accepted.add (describeLayout (layout));
        }

        std::cout << "accepted layouts: " << accepted.joinIntoString ("; ") << "\n";
    }

    void printParameters (juce::AudioPluginInstance& plugin, const host::Lv2Metadata& metadata)
    {
        const auto& parameters = plugin.getParameters();
        std::cout << "parameters: " << parameters.size() << "\n";

        for (auto* parameter : parameters)
        {
            // Only hosted parameters have an ID; for others it is left empty and the rest of the
            // line is still printed.
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            const auto defaultValue = parameter->getDefaultValue();
            const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
            // The metadata's units are looked up by what follows the last ":" of the ID, so
            // "prefix:gain" is looked up as "gain". An ID without a colon is used whole.
            const auto fromMetadata = metadata.units.find (id.fromLastOccurrenceOf (":", false, false));
            // Without a unit in the metadata, as with a VST3 bundle, whose metadata is left empty,
            // the parameter's own label is used.
            const auto unit = fromMetadata != metadata.units.end() ? fromMetadata->second : parameter->getLabel();

            std::cout << "  [" << parameter->getParameterIndex() << "] id=" << id
                      << " name=\"" << parameter->getName (64) << "\""
                      << " unit=\"" << unit << "\""
                      << " default=" << juce::String (defaultValue, 6)
                      << " (\"" << parameter->getText (defaultValue, 64) << "\")"
                      << " steps=" << (parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps() ? juce::String ("continuous") : juce::String (parameter->getNumSteps()))
                      << (parameter->isAutomatable() ? "" : " not-automatable")
                      << "\n";
        }
    }

    // An LV2 plug-in tells its host the latency through an output port, which has a value only
    // once the plug-in has run.
    void processSilence (juce::AudioPluginInstance& plugin)
    {
        constexpr int blocks = 4;
        juce::AudioBuffer<float> silence (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), infoBlockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < blocks; ++i)
        {
            silence.clear();
            plugin.processBlock (silence, midi);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
} // namespace

int info (const ParsedArguments& arguments)
{
    if (arguments.positional.size() != 1)
        throw UsageError ("info takes exactly one argument, the bundle");

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.positional[0]);
    juce::String error;
    auto plugin = host::loadBundle (bundle, infoSampleRate, infoBlockSize, error);

    if (plugin == nullptr)
        throw FileError (error);

    const auto description = plugin->getPluginDescription();
    // JUCE's LV2 hosting passes on neither the version nor the units; the bundle's metadata has them.
    const auto metadata = bundle.hasFileExtension ("lv2") ? host::readLv2Metadata (bundle) : host::Lv2Metadata {};

    std::cout << "name: " << description.name << "\n"
              << "vendor: " << description.manufacturerName << "\n"
              << "version: " << (description.version.isNotEmpty() ? description.version : metadata.version) << "\n"
              << "category: " << description.category << "\n"
              << "format: " << description.pluginFormatName << "\n"
              << "has editor: " << (plugin->hasEditor() ? "yes" : "no") << "\n"
              << "midi in/out: " << (plugin->acceptsMidi() ? "yes" : "no") << "/" << (plugin->producesMidi() ? "yes" : "no") << "\n";

    printBuses (*plugin);
    printParameters (*plugin, metadata);

    for (const auto rate : { 44100.0, 48000.0 })
    {
        host::prepareAndSettle (*plugin, rate, infoBlockSize);
        processSilence (*plugin);
        std::cout << "latency at " << (int) rate << " Hz: " << plugin->getLatencySamples() << " samples\n";
        plugin->releaseResources();
    }

    std::cout << "tail: " << plugin->getTailLengthSeconds() << " s\n";

    return 0;
}

} // namespace host::commands
