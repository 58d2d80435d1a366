#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace host
{
/** What was given after a command's name: its positional arguments and its options by long name.
    An option given more than once keeps every value in order; a flag has one empty value. */
struct ParsedArguments
{
    juce::StringArray positional;
    std::map<juce::String, juce::StringArray> options;

    bool has (const juce::String& name) const { return options.count (name) != 0; }

    /** The option's last value, or nothing if it was not given. */
    std::optional<juce::String> value (const juce::String& name) const;

    /** Every value the option was given, in order. */
    juce::StringArray values (const juce::String& name) const;
};
} // namespace host
