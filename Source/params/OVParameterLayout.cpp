#include "params/OVParameterLayout.h"

#include "params/OVTextGuardedParameter.h"

namespace ov
{
namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const char* id, const char* name, float min, float max, float step, float defaultValue, const char* label)
    {
        auto attributes = juce::AudioParameterFloatAttributes();

        if (*label != 0)
            attributes = attributes.withLabel (label);

        return std::make_unique<OVTextGuardedParameter> (juce::ParameterID { id, 0 },
                                                         name,
                                                         juce::NormalisableRange<float> (min, max, step, 1.0f),
                                                         defaultValue,
                                                         attributes);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (makeParameter ("lookahead", "Lookahead (ms)", 5.0f, 10.0f, 0.5f, 10.0f, " ms"));
    parameters.push_back (makeParameter ("sensitivity", "Sensitivity", 1.0f, 10.0f, 1.0f, 5.0f, ""));
    parameters.push_back (makeParameter ("inputGain", "Input Gain (dB)", -18.0f, 0.0f, 0.5f, 0.0f, " dB"));
    parameters.push_back (makeParameter ("outputVolume", "Output Volume (dB)", -24.0f, 12.0f, 0.1f, 0.0f, " dB"));
    return { parameters.begin(), parameters.end() };
}
} // namespace ov
