#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace host
{
/** Gives an environment variable a value for as long as it lives, and then puts back exactly what
    was there before, on every way out of the scope: the old value, or no variable at all. The
    environment is the whole process's: keep the scope short, and on a thread that no other reads
    the variable alongside. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};
} // namespace host
