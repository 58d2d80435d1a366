/*
 * Converts option text to numbers strictly: the whole text must be the number, or it is refused.
 * The range checks throw a UsageError naming the option, its limits and the text given, while the
 * plain float parser returns nothing and leaves the message to its caller.
 */
#include "OptionValues.h"

#include <charconv>
#include <cmath>

namespace host
{
int parseWholeNumber (const juce::String& option, const juce::String& text, int min, int max)
{
    const auto utf8 = text.toStdString();
    const auto* end = utf8.data() + utf8.size();
    int value = 0;
    // Reading stops at the first character that does not fit, so "12x" leaves stop short of end
    // and is refused, as is "+12".
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    // A number too big for an int is refused, never wrapped round into range.
    if (error != std::errc() || stop != end || value < min || value > max)
        throw UsageError (option + " needs a whole number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" + text + "\"");

    return value;
}

std::optional<float> parseFiniteFloat (const juce::String& text)
{
    // std::from_chars takes no leading plus sign, so "+3.5" is read as "3.5".
    const auto utf8 = (text.startsWithChar ('+') ? text.substring (1) : text).toStdString();
    const auto* end = utf8.data() + utf8.size();
    float value = 0.0f;
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    // Overflow, underflow, NaN and infinity are refused rather than clamped.
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return {};

    return value;
}

double parseNumberInRange (const juce::String& option, const juce::String& text, double min, double max)
{
    // The value passes through a float, so the double returned has a float's precision. Both
    // limits are allowed.
    const auto value = parseFiniteFloat (text);

    if (! value.has_value() || *value < min || *value > max)
        throw UsageError (option + " needs a number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" + text + "\"");

    return *value;
}
} // namespace host
