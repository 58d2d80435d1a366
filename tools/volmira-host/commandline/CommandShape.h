#pragma once

#include "ParsedArguments.h"

#include <vector>

namespace host
{
/** An option a command takes: a flag, or an option with a value ("--jobs N", "--jobs=N"). */
struct OptionShape
{
    const char* name; // "--jobs"
    const char* shortName; // "-j", or nullptr
    const char* valueName; // "N", or nullptr for a flag
    const char* help;
};

/** One of the tool's commands, with the options it takes; the usage text is made from these. */
struct CommandShape
{
    const char* name;
    std::vector<const char*> forms; // the arguments of each way to call it
    const char* description;
    std::vector<OptionShape> options;
    int (*run) (const ParsedArguments&);
};
} // namespace host
