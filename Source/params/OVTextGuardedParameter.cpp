/*
 * Turns typed text into a normalised value, with the current value replacing a NaN.
 */
#include "params/OVTextGuardedParameter.h"

#include "state/OVBoundedXml.h"

#include <cmath>

float OVTextGuardedParameter::getValueForText (const juce::String& text) const
{
    const auto typed = (float) ov::readNumber (text);
    return convertTo0to1 (std::isnan (typed) ? get() : typed);
}
