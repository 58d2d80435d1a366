#pragma once

#include "TestSupport.h"
#include "engine/vector/OVVectorMath.h"

#include <functional>
#include <string>
#include <vector>

/** Sounds the engine meets, each with the settings it is played with, and the instruction sets
    that its vector math runs on: the tables that the chain, the detector and the vector math
    are tested over. */
namespace engine_testing
{
using InstructionSet = OVVectorMath::InstructionSet;

inline constexpr InstructionSet allInstructionSets[] = { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };

std::string nameOf (InstructionSet set);

/** Every material is stereo and different in its two channels. */
struct Material
{
    const char* name;
    double sampleRate;
    testing_support::ParameterValues values; // look-ahead, sensitivity, input gain, output volume
    int length;
    std::function<float (int channel, int i)> sample;
};

/** Quiet, loud and medium passages with noise, at 44.1 kHz; the envelope crosses the threshold
    and the knee and the boost takes every release speed. */
float programme (int channel, int i);

/** Programme, silence, bursts, extremes near the largest float and non-finite samples. */
const std::vector<Material>& materials();

juce::AudioBuffer<float> render (const Material& material);

/** A name that GoogleTest takes for a parameterised case. */
std::string testNameOf (const juce::String& text);
} // namespace engine_testing
