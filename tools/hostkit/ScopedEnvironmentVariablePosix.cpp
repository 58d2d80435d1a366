/*
 * Swaps an environment variable's value on construction and puts the earlier state back on
 * destruction.
 */
#include "ScopedEnvironmentVariable.h"

#include <cstdlib>

namespace host
{
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const juce::String& value)
    : name (variableName)
{
    if (const auto* old = std::getenv (variableName))
        previous = juce::String::fromUTF8 (old);

    ::setenv (variableName, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // No value here means the variable was unset, which is not the same as an empty string.
    if (previous.has_value())
        ::setenv (name.toRawUTF8(), previous->toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}
} // namespace host
