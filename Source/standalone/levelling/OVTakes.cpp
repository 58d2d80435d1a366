/*
 * Finds, lists and measures takes with one thread pool. A search job leaves its files in a locked
 * array; collectFound, on the message thread, moves them into the list and queues a measurement
 * for each new one. The list itself needs no lock because the jobs never touch it: a measurement
 * holds a shared pointer to its take, which keeps the take alive after removal.
 */
#include "standalone/levelling/OVTakes.h"

#include "audiofiles/AudioFileReader.h"
#include "standalone/levelling/OVLevellingChoices.h"
#include "standalone/levelling/OVTakeCollector.h"

namespace ov
{
void measureTake (OVTake& take)
{
    take.measured.store (OVTake::Measured::measuring);

    try
    {
        levelling::AudioFileReader reader (take.input, take.input.getFileName());
        OVTake::Facts facts;
        facts.channels = reader.getNumChannels();
        facts.sampleRate = reader.getSampleRate();
        facts.length = reader.getLength();
        facts.encoding = reader.getEncoding();
        facts.loudness = levelling::measureLoudness (reader, take.measureProgress, take.removed);
        // The facts are complete before the release store, so whoever sees done can read them
        // without a lock.
        take.facts = facts;
        take.measured.store (OVTake::Measured::done, std::memory_order_release);
    }
    catch (const levelling::Cancelled&)
    {
        take.measured.store (OVTake::Measured::waiting);
    }
    catch (const std::exception& error)
    {
        take.measureError = error.what();
        take.measured.store (OVTake::Measured::failed, std::memory_order_release);
    }
}

int backgroundThreadsAvailable()
{
    return juce::jmax (1, juce::SystemStats::getNumCpus() - 1);
}
} // namespace ov

OVTakeList::OVTakeList (int measuringThreads)
    : pool (juce::jmax (1, measuringThreads), 0, juce::Thread::Priority::low)
{
}

OVTakeList::~OVTakeList()
{
    // Both kinds of flag go up before the wait, which has no time limit; without them it would
    // last until whole files were read. Search jobs use this object, so they must end before its
    // members go.
    closing.store (true);

    for (auto& take : takes)
        take->removed.store (true);

    pool.removeAllJobs (true, -1);
}

void OVTakeList::addInBackground (const juce::StringArray& paths, const juce::Array<juce::File>& skippedFolders)
{
    // Counted before the job is queued, so isSearching is true at once. The count drops after the
    // files are handed over, so one collectFound after it reads false misses none.
    ++searches;

    pool.addJob ([this, paths, skippedFolders]
                 {
        ov::lowerThisThreadsPriority();
        const auto files = ov::collectAudioFiles (paths, skippedFolders, OVLevellingChoices::besideFolderName, searchLimit, closing);
        {
            const std::lock_guard<std::mutex> guard (foundLock);
            found.addArray (files);
        }
        --searches; });
}

bool OVTakeList::collectFound()
{
    juce::Array<juce::File> files;
    {
        const std::lock_guard<std::mutex> guard (foundLock);
        files.swapWith (found);
    }

    const auto before = takes.size();

    for (const auto& file : files)
        add (file);

    return takes.size() > before;
}

void OVTakeList::add (const juce::File& file)
{
    for (const auto& take : takes)
        if (take->input == file)
            return;

    auto take = std::make_shared<OVTake> (file);
    takes.push_back (take);

    pool.addJob ([take]
                 {
        ov::lowerThisThreadsPriority();

        // A take removed while still queued is never opened.
        if (! take->removed.load())
            ov::measureTake (*take); });
}

void OVTakeList::remove (const std::shared_ptr<OVTake>& take)
{
    take->removed.store (true);
    takes.erase (std::remove (takes.begin(), takes.end(), take), takes.end());
}

void OVTakeList::clear()
{
    for (auto& take : takes)
        take->removed.store (true);

    takes.clear();
}
