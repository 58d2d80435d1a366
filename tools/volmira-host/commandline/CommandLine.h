#pragma once

#include "CommandShape.h"
#include "OptionValues.h"
#include "ParsedArguments.h"

#include <vector>

namespace host
{
/** Splits a command's arguments into positional ones and options; "--" ends the options.
    Throws UsageError for an option the command does not take or one whose value is missing. */
ParsedArguments parseArguments (const CommandShape& command, const juce::StringArray& arguments);

/** The usage of every command with its options, made from the command table. */
juce::String usageText (const std::vector<CommandShape>& commands);

/** Runs the command line after the program's name: one of the commands, "--help"/"-h" or
    "--version". Returns the exit code; throws UsageError or FileError when a command cannot run. */
int runCommandLine (const std::vector<CommandShape>& commands, const juce::StringArray& arguments);
} // namespace host
