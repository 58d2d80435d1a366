/*
 * Levels a list of takes on background threads while another thread follows their progress. The
 * constructor queues the takes and starts the workers, which claim files through one shared atomic
 * index and publish stage, report and error text in the take itself; the progress and time
 * estimates are computed from those same stages. A result is written before its stage is stored
 * with release ordering, so a reader loads the stage with acquire first. The functions after the
 * class turn error messages into row text and keep a record of output folders in the settings, for
 * clearing leftovers after a killed run.
 */
#include "standalone/levelling/OVLevellingBatch.h"

#include "audiofiles/AudioFileReader.h"
#include "audiofiles/PendingFiles.h"

struct OVLevellingBatch::Worker
{
    explicit Worker (const OVRenderSettings& settings)
        : slot (settings)
        , leveller (slot, settings.blockSize)
    {
    }

    // The leveller is built from the slot, so the slot must stay declared before it: members are
    // constructed in this order and destroyed in reverse.
    OVProcessorSlot slot;
    levelling::Leveller leveller;
    std::thread thread;
};

levelling::Levelling OVLevellingBatch::levellingFor (const OVLevellingChoices& choices, int channels)
{
    levelling::Levelling levelling;
    levelling.inputLufs = levelling::Levelling::defaultInputLufs;
    // The channel count decides the loudness only; for the podcast target a mono take gets -19
    // LUFS and a stereo one -16.
    levelling.targetLufs = choices.targetLufsFor (channels);
    levelling.maxTruePeakDb = choices.ceilingDb();
    levelling.rider = choices.rider;
    return levelling;
}

OVLevellingBatch::OVLevellingBatch (std::vector<OVBatchFile> filesToLevel,
                                    const OVLevellingChoices& chosen,
                                    const OVRenderSettings& settings,
                                    int workerCount)
    : files (std::move (filesToLevel))
    , choices (chosen)
{
    for (auto& file : files)
    {
        // A size of 0 counts as one byte, so that the total weight of a batch with files stays
        // above zero.
        weights.push_back ((double) juce::jmax ((juce::int64) 1, file.take->input.getSize()));
        file.take->levelProgress.store (0.0f);
        file.take->levelled.store (OVTake::Levelled::queued);
    }

    // Never more workers than files, and at least one: 3 files with 8 workers asked for give 3,
    // and 0 asked for gives 1.
    for (int i = 0; i < juce::jlimit (1, juce::jmax (1, (int) files.size()), workerCount); ++i)
        workers.push_back (std::make_unique<Worker> (settings));

    // Threads start only once all the workers exist. If making a processor throws in the loop
    // above, no thread is running yet that would have to be joined.
    for (auto& worker : workers)
        worker->thread = std::thread ([this, &worker = *worker]
                                      { run (worker); });
}

OVLevellingBatch::~OVLevellingBatch()
{
    // Without this the joins below would wait for the rest of the batch to be levelled.
    cancel();

    for (auto& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

void OVLevellingBatch::cancel() noexcept
{
    cancelled.store (true);
}

void OVLevellingBatch::run (Worker& worker) noexcept
{
    ov::lowerThisThreadsPriority();

    // The atomic increment gives each index to one worker. After a cancel the loop still runs to
    // the end, so that files not begun get their cancelled stage instead of staying queued.
    for (auto index = next++; index < files.size(); index = next++)
    {
        auto& file = files[index];

        if (cancelled.load())
            file.take->levelled.store (OVTake::Levelled::cancelled);
        else
            level (worker.leveller, file);
    }

    // Counted after this worker's last file has its final stage, so isFinished() being true means
    // that no take is still queued or levelling.
    ++finishedWorkers;
}

void OVLevellingBatch::level (levelling::Leveller& leveller, OVBatchFile& file) noexcept
{
    auto& take = *file.take;
    const auto shownName = take.input.getFileName();
    take.levelled.store (OVTake::Levelled::levelling);

    try
    {
        levelling::AudioFileReader reader (take.input, shownName);
        // With no container chosen, the input's own is kept.
        const auto encoding = levelling::chooseOutputEncoding (reader.getEncoding(),
                                                               choices.container.value_or (reader.getEncoding().container),
                                                               std::nullopt,
                                                               file.output.getFileName());
        const levelling::LevellingJob job { &reader, shownName, file.output, encoding, file.output.getFileName(), file.mayReplace, true, std::nullopt, levellingFor (choices, reader.getNumChannels()) };
        take.report = leveller.render (job, take.levelProgress, cancelled);
        // The report is complete before this release store, so whoever loads "done" with acquire
        // may read it.
        take.levelled.store (OVTake::Levelled::done, std::memory_order_release);
    }
    catch (const levelling::Cancelled&)
    {
        // A cancelled render arrives as an exception but is not a failure, so it leaves no error
        // text.
        take.levelled.store (OVTake::Levelled::cancelled);
    }
    catch (const std::exception& error)
    {
        take.levelError = ov::plainWordsFor (error.what(), { shownName, file.output.getFileName() });
        take.levelled.store (OVTake::Levelled::failed, std::memory_order_release);
    }
    catch (...)
    {
        take.levelError = "it failed for an unknown reason";
        take.levelled.store (OVTake::Levelled::failed, std::memory_order_release);
    }
}

// Finished files count whole, failed and cancelled ones included, so the fraction still reaches 1
// after errors. With sizes 300 and 100, the first done and the second half way, it is (300 + 50) /
// 400 = 0.875.
double OVLevellingBatch::fractionDone() const noexcept
{
    double total = 0.0, done = 0.0;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto stage = files[i].take->levelled.load();
        const auto finished = stage != OVTake::Levelled::queued && stage != OVTake::Levelled::levelling;
        total += weights[i];
        done += weights[i] * (finished ? 1.0 : (double) files[i].take->levelProgress.load());
    }

    return total > 0.0 ? done / total : 1.0;
}

std::optional<double> OVLevellingBatch::secondsLeft() const noexcept
{
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto fraction = fractionDone();

    // Too early a fraction gives a wild estimate, and a fraction of 0 would divide by zero below.
    if (fraction < 0.02 || elapsed < 0.5)
        return std::nullopt;

    // Assumes the pace so far holds: 30 seconds for a quarter of the work gives 30 * 0.75 / 0.25 =
    // 90 seconds left.
    return elapsed * (1.0 - fraction) / fraction;
}

namespace ov
{
namespace
{
    /** What the library's reasons say, as a podcast editor would say it. */
    struct PlainWords
    {
        const char* found;
        const char* said;
    };

    constexpr PlainWords plainWords[] {
        { "not a .wav, .aif, .aiff, .flac, .ogg, .opus or .mp3 file", "not an audio file" },
        { "No space left on device", "the disk is full: nothing written" },
        { "Disk quota exceeded", "the disk is full: nothing written" },
        { "it already exists (--force replaces it)", "a file of its name appeared meanwhile, and was kept: nothing written" },
        { "Permission denied", "no permission to write there: nothing written" },
        { "Read-only file system", "the disk cannot be written to: nothing written" },
        { "input file not found", "the file is no longer there" },
    };
} // namespace

// A match in the table replaces the whole message, wherever in it the words stand, and the first
// match wins. Otherwise only the leading name is cut: "cannot read a.wav: bad header" becomes "bad
// header" when "a.wav" is among the names.
juce::String plainWordsFor (const juce::String& message, const juce::StringArray& shownNames)
{
    for (const auto& words : plainWords)
        if (message.contains (words.found))
            return words.said;

    // The library's messages name the file first ("cannot read NAME: ..."); the row already does.
    for (const auto* verb : { "cannot read ", "cannot write " })
        for (const auto& name : shownNames)
            if (const auto prefix = verb + name + ": "; message.startsWith (prefix))
                return message.substring (prefix.length());

    return message;
}

namespace
{
    void saveNow (juce::PropertySet& settings)
    {
        // Only a PropertiesFile has a file to write; any other property set just keeps the value
        // in memory.
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
            file->saveIfNeeded();
    }
} // namespace

void recordUnfinishedBatch (juce::PropertySet& settings, const std::vector<OVBatchFile>& files)
{
    juce::StringArray folders;

    for (const auto& file : files)
        folders.addIfNotAlreadyThere (file.output.getParentDirectory().getFullPathName());

    // One folder per line, as clearUnfinishedBatches() splits the value by lines.
    settings.setValue (unfinishedFoldersKey, folders.joinIntoString ("\n"));
    saveNow (settings);
}

void forgetUnfinishedBatch (juce::PropertySet& settings)
{
    settings.removeValue (unfinishedFoldersKey);
    saveNow (settings);
}

void clearUnfinishedBatches (juce::PropertySet& settings)
{
    // The value comes from a settings file, so an entry that is no full path, or whose folder is
    // gone, is passed over.
    for (const auto& path : juce::StringArray::fromLines (settings.getValue (unfinishedFoldersKey)))
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            levelling::PendingFiles::removeLeftoversIn (juce::File (path));

    forgetUnfinishedBatch (settings);
}
} // namespace ov
