#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{
/** The four parameters in the order a host lists them: lookahead, sensitivity, inputGain and
    outputVolume, each with its range, step, default and unit. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace ov
