#pragma once

#include "standalone/levelling/OVLevellingChoices.h"
#include "standalone/levelling/OVProcessorSlot.h"
#include "standalone/levelling/OVTakes.h"

#include <thread>

/** One file of a batch: its take, where it goes, and whether the user let it replace a file. */
struct OVBatchFile
{
    std::shared_ptr<OVTake> take;
    juce::File output;
    bool mayReplace = false;
};

/** Levels a batch of takes in the background with the levelling library, as the command line
    does, each worker with its own instance of the plug-in's processor; every take's stage,
    progress and result are published in the take. The workers run below the message thread's
    priority and never wait on the message thread, so cancelling, and deleting the batch, wait
    only for each worker's current block: cancelled or interrupted renders leave no file. */
class OVLevellingBatch
{
public:
    /** Creates the workers' processors with the settings and starts them. Call it on the
        message thread, as the processors are made there. */
    OVLevellingBatch (std::vector<OVBatchFile> files,
                      const OVLevellingChoices& choices,
                      const OVRenderSettings& settings,
                      int workers);

    /** Cancels what is left and waits for the workers. */
    ~OVLevellingBatch();

    /** Stops every render within one block; the files not yet begun are marked cancelled. */
    void cancel() noexcept;

    bool isFinished() const noexcept { return finishedWorkers.load() == (int) workers.size(); }
    bool wasCancelled() const noexcept { return cancelled.load(); }

    /** How much of the batch is done, weighted by the files' sizes, from 0 to 1. */
    double fractionDone() const noexcept;

    /** An estimate of the seconds left, or nothing while there is too little to go on. */
    std::optional<double> secondsLeft() const noexcept;

    const std::vector<OVBatchFile>& getFiles() const noexcept { return files; }

    /** What a choice of target makes of one take's levelling. */
    static levelling::Levelling levellingFor (const OVLevellingChoices& choices, int channels);

private:
    struct Worker;

    void run (Worker& worker) noexcept;
    void level (levelling::Leveller& leveller, OVBatchFile& file) noexcept;

    std::vector<OVBatchFile> files;
    std::vector<double> weights;
    const OVLevellingChoices choices;
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<size_t> next { 0 };
    std::atomic<bool> cancelled { false };
    std::atomic<int> finishedWorkers { 0 };
    const double started = juce::Time::getMillisecondCounterHiRes();
};

namespace ov
{
/** A render's error as a user reads it in the view's row: what went wrong with this file, in
    plain words, without the names the message was given for it (the row shows them). */
juce::String plainWordsFor (const juce::String& message, const juce::StringArray& shownNames);

/** The output folders of a batch that has not finished are kept in the app's settings (and on
    the disk at once), so that the start after one that was killed, or lost its power, can clear
    the levelling's leftovers from them. */
inline constexpr auto unfinishedFoldersKey = "levellingUnfinishedFolders";

void recordUnfinishedBatch (juce::PropertySet& settings, const std::vector<OVBatchFile>& files);
void forgetUnfinishedBatch (juce::PropertySet& settings);

/** Clears the leftovers of the batches recorded as unfinished, and forgets them. */
void clearUnfinishedBatches (juce::PropertySet& settings);
} // namespace ov
