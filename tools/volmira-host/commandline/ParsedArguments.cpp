/*
 * Looks up options by long name. The last value can be read without a size check because
 * parseArguments stores at least one for an option it accepts.
 */
#include "ParsedArguments.h"

namespace host
{
std::optional<juce::String> ParsedArguments::value (const juce::String& name) const
{
    const auto found = options.find (name);
    return found == options.end() ? std::nullopt : std::optional<juce::String> (found->second[found->second.size() - 1]);
}

juce::StringArray ParsedArguments::values (const juce::String& name) const
{
    const auto found = options.find (name);
    return found == options.end() ? juce::StringArray() : found->second;
}
} // namespace host
