/*
 * Turns the plain parameter table into JUCE parameter objects, one for each entry and in the
 * table's order, and returns them as the layout that a value tree state is built from. Ranges,
 * defaults and units come from the table alone.
 */
#include "params/OVParameterLayout.h"

#include "params/OVParameterTable.h"
#include "params/OVTextGuardedParameter.h"

namespace ov
{
namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const params::Parameter& parameter)
    {
        auto attributes = juce::AudioParameterFloatAttributes();

        // An empty label, as sensitivity has, leaves the attributes at their default.
        if (*parameter.label != 0)
            attributes = attributes.withLabel (parameter.label);

        // The last range argument is the skew: 1 keeps the mapping linear, so an input gain of -9
        // dB sits at 0.5 normalised.
        return std::make_unique<OVTextGuardedParameter> (juce::ParameterID { parameter.id, 0 },
                                                         parameter.name,
                                                         juce::NormalisableRange<float> (parameter.minimum, parameter.maximum, parameter.step, 1.0f),
                                                         parameter.defaultValue,
                                                         attributes);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& parameter : params::all)
        parameters.push_back (makeParameter (parameter));

    // The layout moves each pointer out of the vector and so takes ownership of the parameters.
    return { parameters.begin(), parameters.end() };
}
} // namespace ov
