#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>

namespace host
{
/** A command line that asks for something the tool does not do: the message says what. */
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

/** A whole number from min to max; anything else, overflowing text included, is refused with
    a message that gives the range. */
int parseWholeNumber (const juce::String& option, const juce::String& text, int min, int max);

/** A finite number from min to max (e.g. a level in dB), refused otherwise with the range. */
double parseNumberInRange (const juce::String& option, const juce::String& text, double min, double max);

/** Text that is a finite number that fits a float, whole, or nothing. */
std::optional<float> parseFiniteFloat (const juce::String& text);
} // namespace host
