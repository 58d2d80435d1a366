#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
/** Gives an environment variable a value for as long as it lives, and then puts back exactly what
    was there before, on every way out of the scope: the old value, or no variable at all. The
    environment is the whole process's: keep the scope short, and on a thread that no other reads
    the variable alongside. The environment is the operating system's own: ...Posix.cpp or
    ...Windows.cpp. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};
} // namespace host
