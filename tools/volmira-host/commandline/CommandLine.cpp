/*
 * Turns the words after the program's name into a call of one command, guided by a table of
 * command shapes. The first word picks the entry, the rest are checked against that entry's
 * options and gathered under their long names, and the entry's function pointer is called with the
 * result. The usage text is built from the same table, so an option added there is both accepted
 * and listed. Bad input leaves by UsageError before the command runs, while requests for help or
 * the version are answered here with exit code 0.
 */
#include "CommandLine.h"

#include <algorithm>
#include <iostream>

namespace host
{
namespace
{
    // Matches the whole text, so "-j4" does not find "-j". The pointer leads into the command's
    // own option list and lasts as long as that list is unchanged.
    const OptionShape* findOption (const CommandShape& command, const juce::String& given)
    {
        for (const auto& option : command.options)
            if (given == option.name || (option.shortName != nullptr && given == option.shortName))
                return &option;

        return nullptr;
    }

    const CommandShape* findCommand (const std::vector<CommandShape>& commands, const juce::String& name)
    {
        for (const auto& command : commands)
            if (name == command.name)
                return &command;

        return nullptr;
    }

    juce::String describeOption (const OptionShape& option)
    {
        juce::String text (option.name);

        if (option.shortName != nullptr)
            text = juce::String (option.shortName) + ", " + text;

        if (option.valueName != nullptr)
            text << " " << option.valueName;

        return text;
    }

    // The same test serves the first argument and, as a predicate, those after the command.
    bool asksForHelp (const juce::String& argument)
    {
        return argument == "--help" || argument == "-h";
    }
} // namespace

ParsedArguments parseArguments (const CommandShape& command, const juce::StringArray& arguments)
{
    ParsedArguments parsed;
    auto optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // An empty name would stand for the working folder.
        if (argument.isEmpty())
            throw UsageError ("an empty argument: every file and bundle needs a name");

        // A lone "-" counts as positional, and once "--" has been seen so does a name that begins
        // with a dash.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            parsed.positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Only long options take "=value". The split is at the first "=", so "--param=gain=3"
        // gives the name "--param" and the value "gain=3".
        const auto hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto* option = findOption (command, name);

        if (option == nullptr)
            throw UsageError ("unknown option " + name + " for " + command.name + " (volmira-host --help lists the options)");

        // Keyed by the long name even when the short one was typed: "-j 4" is stored under
        // "--jobs", where the commands look it up.
        auto& values = parsed.options[option->name];

        if (option->valueName == nullptr)
        {
            if (hasInlineValue)
                throw UsageError (name + " takes no value");

            // The empty entry marks the flag as given and keeps its list from being empty, which
            // ParsedArguments::value relies on.
            values.add ({});
        }
        else
        {
            // The next argument is taken whatever it starts with, so "--input-lufs -23" works.
            // Advancing i keeps it from being read again as an argument of its own.
            const auto value = hasInlineValue ? argument.fromFirstOccurrenceOf ("=", false, false)
                                              : (i + 1 < arguments.size() ? arguments[++i] : juce::String());

            if (value.isEmpty())
                throw UsageError (name + " needs a value (" + option->valueName + ")");

            values.add (value);
        }
    }

    return parsed;
}

juce::String usageText (const std::vector<CommandShape>& commands)
{
    juce::String text ("usage: volmira-host COMMAND ARGUMENTS [OPTIONS]\n");

    for (const auto& command : commands)
    {
        text << "\n";

        for (const auto* form : command.forms)
            text << "  volmira-host " << command.name << " " << form << "\n";

        text << "    " << command.description << "\n";

        for (const auto& option : command.options)
            text << "    " << describeOption (option).paddedRight (' ', 20) << " " << option.help << "\n";
    }

    text << "\n  volmira-host --help, -h\n    this text\n"
         << "  volmira-host --version\n    the version\n";
    return text;
}

int runCommandLine (const std::vector<CommandShape>& commands, const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
    {
        // Called with nothing at all, the tool sends the usage to standard error and returns 2,
        // apart from the help request below, which succeeds.
        std::cerr << usageText (commands);
        return 2;
    }

    if (asksForHelp (arguments[0]))
    {
        std::cout << usageText (commands);
        return 0;
    }

    if (arguments[0] == "--version")
    {
        std::cout << "volmira-host " << VOLMIRA_VERSION << "\n";
        return 0;
    }

    // The command comes first, so that a file named like one is never taken for it.
    const auto* command = findCommand (commands, arguments[0]);

    if (command == nullptr)
        throw UsageError ("unknown command \"" + arguments[0] + "\" (volmira-host --help lists the commands)");

    const juce::StringArray rest (arguments.begin() + 1, arguments.size() - 1);

    // Looked for before parsing, so help is given even when other arguments would be refused.
    if (std::any_of (rest.begin(), rest.end(), asksForHelp))
    {
        std::cout << usageText (commands);
        return 0;
    }

    return command->run (parseArguments (*command, rest));
}
} // namespace host
