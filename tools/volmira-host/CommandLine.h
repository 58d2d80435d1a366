#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace host
{
/** A command line that asks for something the tool does not do: the message says what. */
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

/** An option a command takes: a flag, or an option with a value ("--jobs N", "--jobs=N"). */
struct OptionSpec
{
    const char* name; // "--jobs"
    const char* shortName; // "-j", or nullptr
    const char* valueName; // "N", or nullptr for a flag
    const char* help;
};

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

/** One of the tool's commands, with the options it takes; the usage text is made from these. */
struct CommandSpec
{
    const char* name;
    std::vector<const char*> forms; // the arguments of each way to call it
    const char* description;
    std::vector<OptionSpec> options;
    int (*run) (const ParsedArguments&);
};

/** Every command, in the order the usage lists them. */
const std::vector<CommandSpec>& allCommands();

/** Splits a command's arguments into positional ones and options; "--" ends the options.
    Throws UsageError for an option the command does not take or one whose value is missing. */
ParsedArguments parseArguments (const CommandSpec& command, const juce::StringArray& arguments);

/** The usage of every command with its options, made from the command table. */
juce::String usageText();

/** Runs the command line after the program's name: a command, "--help"/"-h" or "--version".
    Returns the exit code; throws UsageError or FileError when a command cannot run. */
int runCommandLine (const juce::StringArray& arguments);

//==============================================================================
/** A whole number from min to max; anything else, overflowing text included, is refused with
    a message that gives the range. */
int parseWholeNumber (const juce::String& option, const juce::String& text, int min, int max);

/** A finite number from min to max (e.g. a level in dB), refused otherwise with the range. */
double parseNumberInRange (const juce::String& option, const juce::String& text, double min, double max);

/** Text that is a finite number that fits a float, whole, or nothing. */
std::optional<float> parseFiniteFloat (const juce::String& text);
} // namespace host
