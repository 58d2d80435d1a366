/*
 * Sets an environment variable for one scope and undoes that at its end.
 */
#include "ScopedEnvironmentVariable.h"

#include <cstdlib>

namespace host
{
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const juce::String& value)
    : name (variableName)
{
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const auto* old = std::getenv (variableName))
        previous = old;

    ::setenv (variableName, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous.has_value())
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}
} // namespace host
