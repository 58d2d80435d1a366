#pragma once

#include "commandline/CommandShape.h"
#include "commandline/ParsedArguments.h"

#include <vector>

/** The tool's commands, one file each; each returns the process's exit code and throws
    UsageError or FileError when it cannot run at all. */
namespace host::commands
{
/** Every command with the options it takes, in the order the usage lists them. */
const std::vector<CommandShape>& all();

int info (const ParsedArguments& arguments);
int render (const ParsedArguments& arguments);
int analyse (const ParsedArguments& arguments);
int curve (const ParsedArguments& arguments);
int trace (const ParsedArguments& arguments);
int screenshot (const ParsedArguments& arguments);
} // namespace host::commands
