#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{
/** The four parameters of the table in OVParameterTable.h, in the order a host lists them, each
    with its range, step, default and unit. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace ov
