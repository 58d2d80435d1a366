#include "standalone/levelling/OVPreviewPlayer.h"

#include "audiofiles/AudioFileReader.h"
#include "standalone/levelling/OVTakes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

namespace
{
// The file is read, and resampled, this many frames at a time.
constexpr int blockFrames = 4096;

// Below this much room in the queue the reading waits rather than write a few frames at a time.
constexpr int leastWrite = 512;

// How often the reading looks again at a full queue, or at the callback it waits for: a small
// share of the time the queue lasts at any rate a device runs at.
constexpr int pollMilliseconds = 5;

// juce::LagrangeInterpolator's output lags its input by this many input samples; as many samples
// are fed before the first output, and as many zeros after the last input.
constexpr int interpolatorLag = 2;

/** Where a file is and what it holds as far as its size and time tell, to know whether the file
    opened for the previous request still serves the next. */
struct FileIdentity
{
    explicit FileIdentity (const juce::File& source)
        : file (source), size (source.getSize()), modified (source.getLastModificationTime())
    {
    }

    bool operator== (const FileIdentity& other) const { return file == other.file && size == other.size && modified == other.modified; }

    juce::File file;
    juce::int64 size;
    juce::Time modified;
};
} // namespace

/** The reading thread, and what it shares with the audio callback. Each play() or stop() is a
    request with a number one higher than the last. When one comes, the reading stops writing
    into the queue (writing), the callback empties it (flushed), and only then does the reading
    write the new request's audio: the queue keeps its one writer and one reader throughout,
    and the callback never plays a frame of an older request. */
class OVPreviewPlayer::Reader : private juce::Thread
{
public:
    struct Ended
    {
        int request = 0;
        juce::String error;
    };

    explicit Reader (juce::AsyncUpdater& playingEnded)
        : juce::Thread ("Preview reader"), ended (playingEnded)
    {
        for (int channel = 0; channel < 2; ++channel)
            queueChannels[(size_t) channel] = queue.getWritePointer (channel);

        startThread (juce::Thread::Priority::low);
    }

    ~Reader() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    /** Asks for a file to be played from a time, in place of the request before; an empty file
        asks for silence. Message thread. */
    void ask (int request, const juce::File& file, double fromSeconds)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            next = { request, file, fromSeconds };
        }

        asked.store (request, std::memory_order_release);
        notify();
    }

    /** The last request whose audio has all been played, or that could not be read. */
    Ended getEnded()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lastEnded;
    }

    // Shared with the audio callback. The queue holds two channels at the device's rate.
    juce::AbstractFifo fifo { queueFrames };
    juce::AudioBuffer<float> queue { 2, queueFrames };
    std::array<float*, 2> queueChannels {};

    std::atomic<int> asked { 0 }; // the newest request
    std::atomic<int> writing { 0 }; // the reading writes no audio of requests before this one
    std::atomic<int> flushed { 0 }; // the callback has emptied the queue of all older requests
    std::atomic<int> allWritten { 0 }; // the reading has written all of this request's audio
    std::atomic<int> playedOut { 0 }; // and the callback has played it all
    std::atomic<juce::int64> framesPlayed { 0 }; // of the request flushed for, at the device's rate
    std::atomic<double> deviceRate { 0.0 };

private:
    struct Request
    {
        int number = 0;
        juce::File file;
        double fromSeconds = 0.0;
    };

    void run() override
    {
        ov::lowerThisThreadsPriority();
        int current = 0;
        bool reported = true;

        while (! threadShouldExit())
        {
            const auto request = nextRequest();

            if (request.number != current)
            {
                current = request.number;
                active = false;
                writing.store (current, std::memory_order_release);

                if (! waitForFlush (current))
                    continue;

                reported = request.file == juce::File();

                if (reported)
                    source.reset();
                else
                    start (request);

                if (! active)
                    allWritten.store (current, std::memory_order_release);

                continue;
            }

            if (active)
            {
                if (! produce())
                    wait (pollMilliseconds);

                if (! active)
                    allWritten.store (current, std::memory_order_release);

                continue;
            }

            if (! reported && playedOut.load (std::memory_order_acquire) == current)
            {
                report (current);
                reported = true;
            }

            wait (reported ? -1 : pollMilliseconds);
        }
    }

    Request nextRequest()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return next;
    }

    /** Waits for the callback to empty the queue for the request; false if another request
        came first, or the thread is to end. */
    bool waitForFlush (int request)
    {
        while (flushed.load (std::memory_order_acquire) != request)
        {
            if (threadShouldExit() || asked.load (std::memory_order_acquire) != request)
                return false;

            wait (pollMilliseconds);
        }

        return true;
    }

    void report (int request)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            lastEnded = { request, error };
        }

        ended.triggerAsyncUpdate();
    }

    //==============================================================================
    /** Opens the file, or keeps the one open if it is the same, and goes to the time asked for. */
    void start (const Request& request)
    {
        error.clear();

        try
        {
            if (source == nullptr || ! (sourceIdentity == FileIdentity (request.file)))
            {
                source.reset();
                sourceIdentity = FileIdentity (request.file);
                source = std::make_unique<levelling::AudioFileReader> (request.file, request.file.getFileName());
            }

            const auto length = source->getLength();
            const auto first = juce::jlimit ((juce::int64) 0, length, (juce::int64) std::llround (request.fromSeconds * source->getSampleRate()));
            source->seek (first);

            block.setSize (source->getNumChannels(), blockFrames, false, false, true);
            inputTotal = inputLeft = length - first;
            pendingFrames = 0;
            padded = primed = false;
            phase = 1.0;
            pushed = 0;

            for (auto& interpolator : interpolators)
                interpolator.reset();

            active = true;
        }
        catch (const levelling::FileError& failure)
        {
            fail (failure);
        }
    }

    void fail (const levelling::FileError& failure)
    {
        error = failure.what();
        source.reset();
        active = false;
    }

    /** Writes what the queue has room for; false if it had too little room to write any. */
    bool produce()
    {
        const auto room = std::min (fifo.getFreeSpace(), blockFrames);

        if (room < leastWrite)
            return false;

        try
        {
            refill();
        }
        catch (const levelling::FileError& failure)
        {
            fail (failure);
            return true;
        }

        const auto rate = deviceRate.load();
        const auto ratio = rate > 0.0 ? source->getSampleRate() / rate : 1.0;
        const auto made = ratio == 1.0 ? copy (room) : resample (room, ratio);

        int start1, size1, start2, size2;
        fifo.prepareToWrite (made, start1, size1, start2, size2);

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto* from = resampled.getReadPointer ((int) channel);
            juce::FloatVectorOperations::copy (queueChannels[channel] + start1, from, size1);
            juce::FloatVectorOperations::copy (queueChannels[channel] + start2, from + size1, size2);
        }

        fifo.finishedWrite (size1 + size2);

        if (inputLeft == 0 && (ratio == 1.0 ? pendingFrames == 0 : ! active))
            source.reset();

        return true;
    }

    /** Reads the file into what is pending, as far as there is room: the first channel to both
        sides of a mono file, the first two of any other. */
    void refill()
    {
        const auto frames = (int) std::min<juce::int64> (blockFrames - pendingFrames, inputLeft);

        if (frames <= 0)
            return;

        source->read (block, frames);
        const auto right = block.getNumChannels() > 1 ? 1 : 0;
        pending.copyFrom (0, pendingFrames, block, 0, 0, frames);
        pending.copyFrom (1, pendingFrames, block, right, 0, frames);
        pendingFrames += frames;
        inputLeft -= frames;
    }

    /** At the file's own rate, the file's frames as they are. */
    int copy (int room)
    {
        const auto made = std::min (room, pendingFrames);

        for (int channel = 0; channel < 2; ++channel)
            resampled.copyFrom (channel, 0, pending, channel, 0, made);

        consume (made);
        active = inputLeft > 0 || pendingFrames > 0;
        return made;
    }

    /** At another rate, the file resampled, its first output frame at the first frame read and
        its last at or before the last. */
    int resample (int room, double ratio)
    {
        if (inputLeft == 0 && ! padded)
        {
            // Room is kept for these past blockFrames.
            for (int channel = 0; channel < 2; ++channel)
                pending.clear (channel, pendingFrames, interpolatorLag);

            pendingFrames += interpolatorLag;
            padded = true;
        }

        if (! primed)
        {
            std::array<float, interpolatorLag> discarded {};

            for (int channel = 0; channel < 2; ++channel)
                interpolators[(size_t) channel].process (1.0, pending.getReadPointer (channel), discarded.data(), interpolatorLag);

            consume (interpolatorLag);
            pushed = interpolatorLag;
            primed = true;
        }

        // How many frames the interpolator can make from what is pending, and how many of those
        // it takes, counted as the interpolator counts them.
        auto position = phase;
        int made = 0, taken = 0;
        bool finished = false;

        while (made < room)
        {
            auto after = position;
            int needed = 0;

            for (; after >= 1.0; after -= 1.0)
                ++needed;

            if (taken + needed > pendingFrames)
                break;

            // The input frame, counted from the first read, that this output frame is at.
            const auto at = (double) (pushed + taken + needed - 1 - interpolatorLag) + after;

            if (at > (double) (inputTotal - 1))
            {
                finished = true;
                break;
            }

            taken += needed;
            position = after + ratio;
            ++made;
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            [[maybe_unused]] const auto used = interpolators[(size_t) channel].process (ratio, pending.getReadPointer (channel), resampled.getWritePointer (channel), made);
            jassert (used == taken);
        }

        consume (taken);
        pushed += taken;
        phase = position;
        active = ! finished && (made > 0 || inputLeft > 0);
        return made;
    }

    void consume (int frames)
    {
        pendingFrames -= frames;

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = pending.getWritePointer (channel);
            std::memmove (samples, samples + frames, (size_t) pendingFrames * sizeof (float));
        }
    }

    juce::AsyncUpdater& ended;
    std::mutex lock; // held only to hand over a request or an end, never while reading
    Request next;
    Ended lastEnded;

    // The reading thread's own.
    std::unique_ptr<levelling::AudioFileReader> source;
    FileIdentity sourceIdentity { juce::File() };
    juce::String error;
    juce::AudioBuffer<float> block;
    juce::AudioBuffer<float> pending { 2, blockFrames + interpolatorLag }, resampled { 2, blockFrames };
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    int pendingFrames = 0;
    juce::int64 inputTotal = 0, inputLeft = 0, pushed = 0;
    double phase = 1.0;
    bool active = false, padded = false, primed = false;
};

//==============================================================================
OVPreviewPlayer::OVPreviewPlayer (juce::AudioDeviceManager& manager)
    : deviceManager (manager), reader (std::make_unique<Reader> (static_cast<juce::AsyncUpdater&> (*this)))
{
    deviceManager.addAudioCallback (this);
}

OVPreviewPlayer::~OVPreviewPlayer()
{
    deviceManager.removeAudioCallback (this);
    reader.reset();
}

void OVPreviewPlayer::play (const juce::File& newFile, double fromSeconds)
{
    file = newFile;
    startSeconds = std::isfinite (fromSeconds) ? std::max (0.0, fromSeconds) : 0.0;
    error.clear();
    playing = true;
    reader->ask (++request, file, startSeconds);

    if (onStateChanged != nullptr)
        onStateChanged();
}

void OVPreviewPlayer::stop()
{
    if (! playing)
        return;

    startSeconds = getPositionSeconds();
    playing = false;
    reader->ask (++request, {}, 0.0);

    if (onStateChanged != nullptr)
        onStateChanged();
}

bool OVPreviewPlayer::isPlaying() const
{
    return playing;
}

double OVPreviewPlayer::getPositionSeconds() const
{
    const auto rate = reader->deviceRate.load();

    if (reader->flushed.load (std::memory_order_acquire) != request || rate <= 0.0)
        return startSeconds;

    return startSeconds + (double) reader->framesPlayed.load() / rate;
}

juce::File OVPreviewPlayer::getFile() const
{
    return file;
}

juce::String OVPreviewPlayer::getError() const
{
    return error;
}

void OVPreviewPlayer::handleAsyncUpdate()
{
    const auto ended = reader->getEnded();

    if (ended.request != request || ! playing)
        return;

    playing = false;
    error = ended.error;

    if (onStateChanged != nullptr)
        onStateChanged();
}

//==============================================================================
void OVPreviewPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    reader->deviceRate = device->getCurrentSampleRate();
}

void OVPreviewPlayer::audioDeviceStopped() {}

void OVPreviewPlayer::audioDeviceIOCallbackWithContext (const float* const*,
                                                        int,
                                                        float* const* outputs,
                                                        int outputCount,
                                                        int frames,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds this to the other callbacks' outputs; what is not played is silence.
    for (int channel = 0; channel < outputCount; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], frames);

    auto& shared = *reader;

    if (const auto writing = shared.writing.load (std::memory_order_acquire); writing != audioRequest)
    {
        shared.fifo.finishedRead (shared.fifo.getNumReady());
        audioRequest = writing;
        audioFrames = 0;
        shared.framesPlayed = 0;
        shared.flushed.store (writing, std::memory_order_release);
    }

    // A newer request is on its way: the queue's audio is no longer wanted.
    if (shared.asked.load (std::memory_order_acquire) != audioRequest)
        return;

    // Read before the queue's level, so that audio written after it is not taken for the last.
    const auto allWritten = shared.allWritten.load (std::memory_order_acquire) == audioRequest;
    const auto ready = shared.fifo.getNumReady();

    if (ready < frames && ! allWritten)
        return; // the reading is behind

    const auto count = std::min (ready, frames);
    int start1, size1, start2, size2;
    shared.fifo.prepareToRead (count, start1, size1, start2, size2);

    for (const auto& [start, size, offset] : { std::tuple (start1, size1, 0), std::tuple (start2, size2, size1) })
    {
        const auto* left = shared.queueChannels[0] + start;
        const auto* right = shared.queueChannels[1] + start;

        if (outputCount >= 2)
        {
            if (outputs[0] != nullptr)
                juce::FloatVectorOperations::copy (outputs[0] + offset, left, size);

            if (outputs[1] != nullptr)
                juce::FloatVectorOperations::copy (outputs[1] + offset, right, size);
        }
        else if (outputCount == 1 && outputs[0] != nullptr)
        {
            juce::FloatVectorOperations::copyWithMultiply (outputs[0] + offset, left, 0.5f, size);
            juce::FloatVectorOperations::addWithMultiply (outputs[0] + offset, right, 0.5f, size);
        }
    }

    shared.fifo.finishedRead (size1 + size2);
    audioFrames += count;
    shared.framesPlayed = audioFrames;

    if (allWritten && ready <= frames)
        shared.playedOut.store (audioRequest, std::memory_order_release);
}
