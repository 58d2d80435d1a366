#pragma once

#include "../Source/params/OVParameterTable.h"
#include "AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

/** Helpers for the unit tests, which run the plug-in's code in this process, and for the host
    tests, which load the built bundle: each test program compiles them against its own JUCE. */
namespace testing_support
{
/** The parameters' IDs, in the order a host lists them. The golden table in the parameter tests
    spells them out; everything else takes them from the plug-in's own table. */
inline constexpr auto parameterIds = []
{
    std::array<const char*, ov::params::all.size()> ids {};

    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = ov::params::all[i].id;

    return ids;
}();

/** Real (not normalised) values of the four parameters, in the order of parameterIds:
    look-ahead in ms, sensitivity, input gain in dB, output volume in dB. */
using ParameterValues = std::array<float, 4>;

/** Processes a whole buffer in place, in consecutive blocks of the given size. */
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize);

/** A buffer of the given size whose samples come from fill (channel, index). */
juce::AudioBuffer<float> makeSignal (int channels, int length, const std::function<float (int, int)>& fill);

/** True when both buffers have the same shape and every sample the same bits. */
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace testing_support
