#pragma once

#include "LevellingLibrary.h"
#include "OptionValues.h"
#include "ParsedArguments.h"

namespace host
{
/** What render was asked to do, each value checked against its range. */
struct RenderOptions
{
    juce::String bundle; // empty: the one installed where hosts look
    juce::StringArray inputs; // one, or with --out-dir many; none with --demo
    juce::String output; // the file of a one-file render
    juce::String outputFolder; // --out-dir
    juce::String presetFile;
    std::map<juce::String, float> parameters;
    int blockSize = 512;
    int workers = 1;
    bool demo = false; // the demo passage in place of an input
    bool force = false;
    bool json = false;
    Levelling levelling;
    std::optional<Container> container;
    std::optional<SampleFormat> sampleFormat;
    std::optional<double> quality; // of lossy outputs, 0 (smallest) to 1 (best)

    bool rendersIntoFolder() const { return outputFolder.isNotEmpty(); }
};

/** Reads render's arguments; throws UsageError, saying what is wrong and what would be right. */
RenderOptions parseRenderOptions (const ParsedArguments& arguments);
} // namespace host
