/*
 * Works out an output path for every take before anything is written, pausing wherever an existing
 * file needs a decision. The constructor plans up to the first such file; the caller then
 * alternates question() and answer() until question() returns nullptr, and collects the result
 * with takeFiles(). The index planned marks the file being decided: those before it are settled,
 * and taken holds the paths they claimed.
 */
#include "standalone/levelling/OVOutputPlan.h"

#include "audiofiles/SystemFiles.h"

OVOutputPlan::OVOutputPlan (const std::vector<std::shared_ptr<OVTake>>& takes, const OVLevellingChoices& choices)
{
    for (const auto& take : takes)
    {
        files.push_back ({ take, outputFor (take->input, choices), false });
        // Every input is gathered before planning starts, so an early take cannot claim the path
        // of a later one.
        inputs.insert (take->input);
    }

    skipped.assign (files.size(), false);
    planOnwards();
}

juce::File OVOutputPlan::outputFor (const juce::File& input, const OVLevellingChoices& choices)
{
    const auto folder = choices.besideInputs ? input.getSiblingFile (OVLevellingChoices::besideFolderName) : choices.outputFolder;
    const auto name = choices.container.has_value() ? input.getFileNameWithoutExtension() + levelling::extensionFor (*choices.container)
                                                    : input.getFileName();
    return folder.getChildFile (name);
}

juce::File OVOutputPlan::keptBeside (const juce::File& output, const std::set<juce::File>& taken)
{
    for (int number = 2;; ++number)
    {
        const auto candidate = output.getSiblingFile (output.getFileNameWithoutExtension() + " (" + juce::String (number) + ")" + output.getFileExtension());

        if (! candidate.exists() && taken.count (candidate) == 0)
            return candidate;
    }
}

bool OVOutputPlan::isTaken (const juce::File& output) const
{
    if (taken.count (output) > 0 || inputs.count (output) > 0)
        return true;

    // Another spelling of an input (a linked folder, letter case on Windows) is an input too. It
    // has the input's name, in some letter case: a link or a hard link of another name would be
    // replaced itself by the move into place, never the input it leads to.
    for (const auto& input : inputs)
        if (input.getFileName().equalsIgnoreCase (output.getFileName()) && levelling::files::isSameFile (output, input))
            return true;

    return false;
}

void OVOutputPlan::planOnwards()
{
    for (; planned < files.size(); ++planned)
    {
        auto& file = files[planned];

        // Two takes named song.wav bound for one folder: the first claims song.wav, the second
        // becomes "song (2).wav" without a question.
        if (isTaken (file.output))
            file.output = keptBeside (file.output, taken);
        else if (file.output.exists())
        {
            if (! answerForAll.has_value())
                return;

            // answer() advances planned and resumes planning itself, so this loop must end here.
            answer (*answerForAll, true);
            return;
        }

        taken.insert (file.output);
    }
}

const OVBatchFile* OVOutputPlan::question() const noexcept
{
    // Points into the plan's own list, so read it before calling answer(), which may change that
    // entry.
    return planned < files.size() ? &files[planned] : nullptr;
}

void OVOutputPlan::answer (Answer given, bool forAll)
{
    // With nothing left to ask, planned is past the end and must not index the list.
    if (planned >= files.size())
        return;

    if (forAll)
        answerForAll = given;

    auto& file = files[planned];

    switch (given)
    {
        case Answer::replace:
            file.mayReplace = true;
            break;
        case Answer::keepBoth:
            file.output = keptBeside (file.output, taken);
            break;
        case Answer::skip:
            skipped[planned] = true;
            break;
    }

    // A skipped take writes nothing, so its path stays unclaimed and a later take with the same
    // output raises its own question.
    if (! skipped[planned])
        taken.insert (file.output);

    ++planned;
    planOnwards();
}

std::vector<OVBatchFile> OVOutputPlan::takeFiles()
{
    std::vector<OVBatchFile> kept;

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (skipped[i])
            files[i].take->levelled.store (OVTake::Levelled::skipped);
        else
            kept.push_back (files[i]);
    }

    return kept;
}
