#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A float parameter whose text entry ignores text that reads as NaN, such as "nan": the
    parameter keeps its value, and a knob's value box shows it again. Infinite and out-of-range
    numbers clamp to the range as usual. */
class OVTextGuardedParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override;
};
