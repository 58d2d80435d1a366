#pragma once

#include "standalone/levelling/OVLevellingBatch.h"

#include <set>

/** Where each take of a batch is written, and what the user said about outputs that exist: the
    plan asks about one file at a time, so that the view can ask without waiting (a dialog that
    answers later). An output is never an input: one that would be, or that another take of the
    batch claims already, is kept beside it as "NAME (2).ext" without asking. */
class OVOutputPlan
{
public:
    enum class Answer
    {
        replace,
        keepBoth,
        skip
    };

    OVOutputPlan (const std::vector<std::shared_ptr<OVTake>>& takes, const OVLevellingChoices& choices);

    /** The output that exists and waits for an answer, or nullptr once every file is planned. */
    const OVBatchFile* question() const noexcept;

    /** Answers the question; with forAll, every later question gets the same answer. */
    void answer (Answer answer, bool forAll);

    /** The files to level, once no question is left, with the takes the user skipped marked so. */
    std::vector<OVBatchFile> takeFiles();

    /** Where the take's output goes before any renaming: beside it in "levelled", or in the
        chosen folder; under its own name, or with the chosen container's extension. */
    static juce::File outputFor (const juce::File& input, const OVLevellingChoices& choices);

    /** The first of "NAME (2).ext", "NAME (3).ext", ... that neither exists nor is taken. */
    static juce::File keptBeside (const juce::File& output, const std::set<juce::File>& taken);

private:
    /** Plans the files up to the next question. */
    void planOnwards();
    bool isTaken (const juce::File& output) const;

    std::vector<OVBatchFile> files;
    std::vector<bool> skipped;
    std::set<juce::File> inputs, taken;
    size_t planned = 0;
    std::optional<Answer> answerForAll;
};
