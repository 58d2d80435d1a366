/*
 * Spells out a batch as volmira-host command lines that ask for the same renders. A file becomes
 * either a command of its own or a member of a group with one folder, one target and one
 * permission to replace, and each group becomes one command. File paths pass through the quoting
 * for the platform's shell and levels through commandNumber; the group commands come first in the
 * result.
 */
#include "standalone/levelling/OVEquivalentCommand.h"

#include "standalone/levelling/OVOutputPlan.h"

#include <map>

namespace ov
{
juce::String quotedForPosixShell (const juce::String& word)
{
    // An empty word is quoted too, or the argument would vanish from the command line.
    if (word.isNotEmpty() && word.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:+,@%"))
        return word;

    // Within single quotes a POSIX shell treats nothing as special, so a quote in the word closes
    // them, stands escaped and opens them again: it's becomes 'it'\''s'.
    return "'" + word.replace ("'", "'\\''") + "'";
}

juce::String quotedForWindowsShell (const juce::String& word)
{
    if (word.isNotEmpty() && word.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:+,@\\"))
        return word;

    // A program reads backslashes before a quote as escaping it, so those are doubled; cmd.exe
    // expands %NAME% even within quotes, so each % stands outside them, escaped with a caret.
    juce::String quoted ("\"");
    int backslashes = 0;

    for (const auto character : word)
    {
        if (character == '\\')
        {
            ++backslashes;
            quoted << "\\";
            continue;
        }

        if (character == '"')
            quoted << juce::String::repeatedString ("\\", backslashes) << "\\\"";
        else if (character == '%')
            quoted << "\"^%\"";
        else
            quoted << juce::String::charToString (character);

        backslashes = 0;
    }

    return quoted + juce::String::repeatedString ("\\", backslashes) + "\"";
}

juce::String quotedForShell (const juce::String& word)
{
#if JUCE_WINDOWS
    return quotedForWindowsShell (word);
#else
    return quotedForPosixShell (word);
#endif
}

juce::String commandNumber (double value)
{
    // The zeros and the point go in two separate trims: 10.00 becomes 10. and then 10, where one
    // trim of both would leave 1. A value such as -0.001 reads -0.00, is trimmed to -0 and comes
    // out as 0.
    auto text = juce::String (value, 2);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}
} // namespace ov

namespace
{
/** The options every render of the batch shares after its files; a render of one file takes
    its format from its output's name. */
juce::String sharedOptions (const OVLevellingChoices& choices, const OVRenderSettings& settings)
{
    // Each option brings its own leading space, so one that is left out leaves no gap.
    juce::String options;

    if (! choices.rider)
        options << " --no-rider";

    if (settings.presetFile != juce::File())
        options << " --preset " << ov::quotedForShell (settings.presetFile.getFullPathName());

    for (const auto& [id, value] : settings.parameters)
        options << " --param " << id << "=" << ov::commandNumber (value);

    return options;
}

int channelsOf (const OVTake& take)
{
    // The facts are read only after the measurement is seen as done, and the acquire order keeps
    // that read behind the check. In any other state the take counts as stereo.
    return take.measured.load (std::memory_order_acquire) == OVTake::Measured::done ? take.facts.channels : 2;
}

/** One render of several files into one folder, at one target. */
struct Group
{
    juce::File folder;
    double targetLufs;
    bool mayReplace;
    juce::StringArray inputs;

    // The inputs are left out of the comparison: they are what a group collects, not what tells it
    // from another.
    bool operator<(const Group& other) const
    {
        return std::tie (folder, targetLufs, mayReplace) < std::tie (other.folder, other.targetLufs, other.mayReplace);
    }
};
} // namespace

juce::StringArray ovEquivalentCommands (const std::vector<OVBatchFile>& files,
                                        const OVLevellingChoices& choices,
                                        const OVRenderSettings& settings,
                                        int workers)
{
    const auto options = sharedOptions (choices, settings);
    const auto format = choices.container.has_value() ? " --format " + levelling::extensionFor (*choices.container).substring (1) : juce::String();
    const auto ceiling = " --max-true-peak " + ov::commandNumber (choices.ceilingDb());
    juce::StringArray commands;
    std::vector<Group> groups;

    for (const auto& file : files)
    {
        const auto target = choices.targetLufsFor (channelsOf (*file.take));
        const auto input = ov::quotedForShell (file.take->input.getFullPathName());
        const auto levelling = " --target-lufs " + ov::commandNumber (target) + ceiling;
        const auto force = file.mayReplace ? juce::String (" --force") : juce::String();

        // A name of its own is given as the output of a render of this file alone.
        if (file.output != OVOutputPlan::outputFor (file.take->input, choices))
        {
            commands.add ("volmira-host render " + input + " " + ov::quotedForShell (file.output.getFullPathName()) + levelling + force + options);
            continue;
        }

        const Group key { file.output.getParentDirectory(), target, file.mayReplace, {} };
        // Two keys match when neither is less than the other. The plain search keeps the groups in
        // the order in which their first files appear.
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const Group& g)
                                   { return ! (g < key) && ! (key < g); });

        if (group == groups.end())
            group = groups.insert (groups.end(), key);

        group->inputs.add (input);
    }

    juce::StringArray batches;

    // The job count is held between 1 and the number of files in the group: 8 workers and 3 files
    // give --jobs 3, and 0 workers give --jobs 1.
    for (const auto& group : groups)
        batches.add ("volmira-host render " + group.inputs.joinIntoString (" ") + " --out-dir " + ov::quotedForShell (group.folder.getFullPathName())
                     + " --target-lufs " + ov::commandNumber (group.targetLufs) + ceiling + (group.mayReplace ? " --force" : "")
                     + " --jobs " + juce::String (juce::jlimit (1, juce::jmax (1, group.inputs.size()), workers)) + format + options);

    batches.addArray (commands);
    return batches;
}
