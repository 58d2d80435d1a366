#pragma once

#include "Leveller.h"
#include "Loudness.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

/** One take in the levelling view's list: its file, what its header and its measurement say,
    and what the levelling made of it. The measuring thread and a batch's worker each write
    their own fields and then publish their stage (a release store); the message thread reads
    those fields only once it has seen the stage (an acquire load). */
class OVTake
{
public:
    explicit OVTake (const juce::File& inputFile)
        : input (inputFile) {}

    const juce::File input;

    enum class Measured
    {
        waiting,
        measuring,
        done,
        failed
    };

    struct Facts
    {
        int channels = 0;
        double sampleRate = 0.0;
        juce::int64 length = 0;
        levelling::Encoding encoding;
        levelling::LoudnessReading loudness;

        double seconds() const noexcept { return sampleRate > 0.0 ? (double) length / sampleRate : 0.0; }
    };

    std::atomic<Measured> measured { Measured::waiting };
    std::atomic<float> measureProgress { 0.0f };
    Facts facts; // once measured is done
    juce::String measureError; // once measured has failed

    enum class Levelled
    {
        idle,
        queued,
        levelling,
        done,
        failed,
        cancelled,
        skipped
    };

    std::atomic<Levelled> levelled { Levelled::idle };
    std::atomic<float> levelProgress { 0.0f };
    juce::File output; // set on the message thread before a batch starts
    std::optional<levelling::LevellingReport> report; // once levelled is done
    juce::String levelError; // once levelled has failed

    /** Set when the take leaves the list: its measurement stops within one block. */
    std::atomic<bool> removed { false };

    JUCE_DECLARE_NON_COPYABLE (OVTake)
};

/** The levelling view's takes, in the order they were added, each measured in the background
    as soon as it is added (loudness and true peak, with one streaming pass), on threads below
    the audio thread's priority. Files and folders are searched for audio files in the
    background too. Call everything on the message thread; the measuring never calls it. */
class OVTakeList
{
public:
    /** At most this many threads measure at once. */
    explicit OVTakeList (int measuringThreads);

    /** Stops every measurement and search, waiting only for the block each is reading. */
    ~OVTakeList();

    /** Searches the paths for audio files in the background (see ov::collectAudioFiles); the
        files found join the list at the next collectFound, each once. */
    void addInBackground (const juce::StringArray& paths, const juce::Array<juce::File>& skippedFolders);

    /** Adds the files found since the last call and starts measuring them; true if any joined. */
    bool collectFound();

    /** True while a search runs. */
    bool isSearching() const noexcept { return searches.load() > 0; }

    /** Removes takes; their measurements stop. */
    void remove (const std::shared_ptr<OVTake>& take);
    void clear();

    int size() const noexcept { return (int) takes.size(); }
    const std::shared_ptr<OVTake>& operator[] (int index) const { return takes[(size_t) index]; }
    const std::vector<std::shared_ptr<OVTake>>& all() const noexcept { return takes; }

    /** The most files the list takes from one search. */
    static constexpr int searchLimit = 10000;

private:
    void add (const juce::File& file);

    std::vector<std::shared_ptr<OVTake>> takes;
    juce::ThreadPool pool;
    std::atomic<bool> closing { false };
    std::atomic<int> searches { 0 };
    std::mutex foundLock;
    juce::Array<juce::File> found;
};

namespace ov
{
/** Measures one take: its header's facts and its loudness, published in the take. */
void measureTake (OVTake& take);

/** Lowers the calling thread's priority below that of the message thread and far below the
    audio thread's, for work that must never take time from them (platform seam). */
void lowerThisThreadsPriority();

/** How many threads a batch or the measuring may use: one fewer than the cores, at least one,
    so that the live view keeps a core. */
int backgroundThreadsAvailable();
} // namespace ov
