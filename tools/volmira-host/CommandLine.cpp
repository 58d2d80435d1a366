/*
 * Turns the words after the program's name into one call of a command's function. Two constant
 * tables drive it: the same rows pick the command, decide which options the parser accepts and
 * produce the usage text, so the three can't drift apart. runCommandLine answers help and version
 * requests itself, otherwise finds the command, has parseArguments sort the rest, and returns what
 * the command's function returns. Option values stay plain text in ParsedArguments; the number
 * parsers at the end turn such text into checked numbers. Bad input of any kind found here ends in
 * a UsageError, except in parseFiniteFloat, which returns nothing.
 */
#include "CommandLine.h"

#include "Commands.h"

#include <charconv>
#include <iostream>

namespace host
{
namespace
{
    // Must stay above commandTable, which copies it while being initialised; in the other order
    // the render row would copy a vector not yet constructed. A null third field makes an option a
    // flag. Ranges and defaults in the help strings are only text to print: parseArguments does
    // not check values against them.
    const std::vector<OptionSpec> renderOptions {
        { "--out-dir", nullptr, "DIR", "render each IN into DIR under its own name" },
        { "--demo", nullptr, nullptr, "render the demo passage into OUT, in place of IN" },
        { "--force", nullptr, nullptr, "replace existing outputs (never an input)" },
        { "--jobs", "-j", "N", "workers with --out-dir, 1 to 64 (default: cores)" },
        { "--preset", nullptr, "FILE", "start from a .preset file's settings" },
        { "--param", nullptr, "ID=VALUE", "a parameter's real value, in its range and steps" },
        { "--block", nullptr, "N", "block size, 1 to 65536 (default 512)" },
        { "--input-lufs", nullptr, "L", "gain before the plug-in to L LUFS per input" },
        { "--target-lufs", nullptr, "L", "gain after the plug-in to L LUFS per output" },
        { "--max-true-peak", nullptr, "D", "ceiling of --target-lufs in dBTP (default -1)" },
        { "--no-limiter", nullptr, nullptr, "stop short of the target at the ceiling" },
        { "--no-rider", nullptr, nullptr, "no speech rider before the plug-in (see the manual)" },
        { "--format", nullptr, "NAME", "wav, aiff, flac, ogg, opus, mp3 (with --out-dir)" },
        { "--bits", nullptr, "16|24|32f", "sample format (16 and 24 are dithered)" },
        { "--quality", nullptr, "Q", "Vorbis, Opus, MP3 from 0 (smallest) to 1 (best)" },
        { "--json", nullptr, nullptr, "the summary as JSON on standard output" },
    };

    const std::vector<CommandSpec> commandTable {
        { "info", { "BUNDLE" }, "what a host sees of the plug-in (VST3 or LV2)", {}, commands::info },
        { "render", { "[BUNDLE] IN OUT", "[BUNDLE] IN... --out-dir DIR", "[BUNDLE] --demo OUT" }, "renders audio files, or the demo passage, through the plug-in", renderOptions, commands::render },
        { "analyse", { "FILE..." }, "measures loudness (EBU R128), true peak and sample peak", { { "--json", nullptr, nullptr, "the results as JSON" } }, commands::analyse },
        { "curve", { "BUNDLE" }, "measures the static transfer curve", {}, commands::curve },
        { "trace", { "BUNDLE" }, "measures the demo passage's levels over time", {}, commands::trace },
        { "screenshot", { "BUNDLE OUT.png" }, "photographs the plug-in's editor", { { "--presets", nullptr, nullptr, "with the preset panel open" } }, commands::screenshot },
    };

    // Matches the whole name exactly, long or short, so "-j4" is not taken for "-j". The pointer
    // refers into the command's own option list and is valid only as long as that is.
    const OptionSpec* findOption (const CommandSpec& command, const juce::String& given)
    {
        for (const auto& option : command.options)
            if (given == option.name || (option.shortName != nullptr && given == option.shortName))
                return &option;

        return nullptr;
    }

    const CommandSpec* findCommand (const juce::String& name)
    {
        for (const auto& command : commandTable)
            if (name == command.name)
                return &command;

        return nullptr;
    }

    // Gives "-j, --jobs N" for an option with both names and a value, and the bare long name for a
    // flag without a short one.
    juce::String describeOption (const OptionSpec& option)
    {
        juce::String text (option.name);

        if (option.shortName != nullptr)
            text = juce::String (option.shortName) + ", " + text;

        if (option.valueName != nullptr)
            text << " " << option.valueName;

        return text;
    }

    bool asksForHelp (const juce::String& argument)
    {
        return argument == "--help" || argument == "-h";
    }
} // namespace

// The last value wins: after "-j 2 --jobs=4" this gives "4" for "--jobs". Ask by the long name,
// since nothing is stored under the short one. A flag that was given yields an empty string, which
// differs from no value at all.
std::optional<juce::String> ParsedArguments::value (const juce::String& name) const
{
    const auto found = options.find (name);
    return found == options.end() ? std::nullopt : std::optional<juce::String> (found->second[found->second.size() - 1]);
}

juce::StringArray ParsedArguments::values (const juce::String& name) const
{
    const auto found = options.find (name);
    return found == options.end() ? juce::StringArray() : found->second;
}

const std::vector<CommandSpec>& allCommands()
{
    return commandTable;
}

ParsedArguments parseArguments (const CommandSpec& command, const juce::StringArray& arguments)
{
    ParsedArguments parsed;
    auto optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // An empty name would stand for the working folder.
        if (argument.isEmpty())
            throw UsageError ("an empty argument: every file and bundle needs a name");

        // A lone "-" counts as positional. After "--" so does everything else, which lets a file
        // named "-take.wav" through.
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

        // Only long options split at "=", and only at the first one, so "--param=gain=3" gives the
        // name "--param" and the value "gain=3".
        const auto hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto* option = findOption (command, name);

        if (option == nullptr)
            throw UsageError ("unknown option " + name + " for " + command.name + " (volmira-host --help lists the options)");

        // Filed under the long name whichever form was typed, so both forms share one list. This
        // may create an empty list, but each path below either adds to it or throws, so no
        // returned list is empty; value() relies on that when it takes the last element.
        auto& values = parsed.options[option->name];

        if (option->valueName == nullptr)
        {
            if (hasInlineValue)
                throw UsageError (name + " takes no value");

            values.add ({});
        }
        else
        {
            // Stepping i consumes the next argument, so the loop doesn't read it again as a
            // positional or an option. It is taken even with a leading dash, which is how
            // "--target-lufs -16" works. At the end of the line the value stays empty and is
            // refused below, as "--jobs=" is.
            const auto value = hasInlineValue ? argument.fromFirstOccurrenceOf ("=", false, false)
                                              : (i + 1 < arguments.size() ? arguments[++i] : juce::String());

            if (value.isEmpty())
                throw UsageError (name + " needs a value (" + option->valueName + ")");

            values.add (value);
        }
    }

    return parsed;
}

juce::String usageText()
{
    juce::String text ("usage: volmira-host COMMAND ARGUMENTS [OPTIONS]\n");

    for (const auto& command : commandTable)
    {
        text << "\n";

        for (const auto* form : command.forms)
            text << "  volmira-host " << command.name << " " << form << "\n";

        text << "    " << command.description << "\n";

        // Padding fills short descriptions to 20 characters and never cuts long ones: "-j, --jobs
        // N" has 12 and gains 8 spaces.
        for (const auto& option : command.options)
            text << "    " << describeOption (option).paddedRight (' ', 20) << " " << option.help << "\n";
    }

    text << "\n  volmira-host --help, -h\n    this text\n"
         << "  volmira-host --version\n    the version\n";
    return text;
}

int runCommandLine (const juce::StringArray& arguments)
{
    // Usage shown for want of a command goes to standard error with code 2; usage that was asked
    // for goes to standard output with code 0.
    if (arguments.isEmpty())
    {
        std::cerr << usageText();
        return 2;
    }

    if (asksForHelp (arguments[0]))
    {
        std::cout << usageText();
        return 0;
    }

    if (arguments[0] == "--version")
    {
        std::cout << "volmira-host " << VOLMIRA_VERSION << "\n";
        return 0;
    }

    // The command comes first, so that a file named like one is never taken for it.
    const auto* command = findCommand (arguments[0]);

    if (command == nullptr)
        throw UsageError ("unknown command \"" + arguments[0] + "\" (volmira-host --help lists the commands)");

    // The count can't go negative, because an empty list has already returned above.
    const juce::StringArray rest (arguments.begin() + 1, arguments.size() - 1);

    // Checked before parsing, so help appears even beside arguments the parser would refuse.
    if (std::any_of (rest.begin(), rest.end(), asksForHelp))
    {
        std::cout << usageText();
        return 0;
    }

    return command->run (parseArguments (*command, rest));
}

//==============================================================================
int parseWholeNumber (const juce::String& option, const juce::String& text, int min, int max)
{
    const auto utf8 = text.toStdString();
    const auto* end = utf8.data() + utf8.size();
    int value = 0;
    // from_chars ignores the locale and skips neither spaces nor a plus sign, so " 8" and "+8" are
    // refused. For "8x" it succeeds but stops at the x, which only the comparison with end
    // catches.
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    // A number too big for an int is refused, never wrapped round into range.
    if (error != std::errc() || stop != end || value < min || value > max)
        throw UsageError (option + " needs a whole number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" + text + "\"");

    return value;
}

std::optional<float> parseFiniteFloat (const juce::String& text)
{
    // from_chars takes no leading plus, so one is dropped first and "+3.5" reads as 3.5.
    const auto utf8 = (text.startsWithChar ('+') ? text.substring (1) : text).toStdString();
    const auto* end = utf8.data() + utf8.size();
    float value = 0.0f;
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    // Overflow, underflow, NaN and infinity are refused rather than clamped.
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return {};

    return value;
}

// Both limits are included. The text is read as a float and then widened, so "0.1" comes back as
// about 0.1000000015, and text too large for a float, such as "1e39", is refused whatever the
// range.
double parseNumberInRange (const juce::String& option, const juce::String& text, double min, double max)
{
    const auto value = parseFiniteFloat (text);

    if (! value.has_value() || *value < min || *value > max)
        throw UsageError (option + " needs a number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" + text + "\"");

    return *value;
}
} // namespace host
