#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace host
{
/** What an LV2 bundle's metadata says of Volmira that JUCE 7.0.5's LV2 hosting does not pass on:
    its release and the units of its parameters. */
struct Lv2Metadata
{
    juce::String version; // doap:release's revision, empty if the bundle names none
    std::map<juce::String, juce::String> units; // parameter ID -> unit symbol ("ms", "dB")
};

/** Reads the bundle's own metadata, and nothing else around it, with lilv. */
Lv2Metadata readLv2Metadata (const juce::File& bundle);
} // namespace host
