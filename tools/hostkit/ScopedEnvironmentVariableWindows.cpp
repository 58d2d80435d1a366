#include "ScopedEnvironmentVariable.h"

#include <cstdlib>

// The C runtime keeps a wide and a narrow copy of the environment; changing the wide one updates
// both, and an empty value removes the variable.
namespace host
{
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const juce::String& value)
    : name (variableName)
{
    if (const auto* old = ::_wgetenv (name.toWideCharPointer()))
        previous = juce::String (old);

    ::_wputenv_s (name.toWideCharPointer(), value.toWideCharPointer());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    ::_wputenv_s (name.toWideCharPointer(), previous.has_value() ? previous->toWideCharPointer() : L"");
}
} // namespace host
