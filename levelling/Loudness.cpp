#include "Loudness.h"

#include "GatedLoudness.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace levelling
{
namespace
{
    // BS.1770's gating block, and the absolute gate below which nothing counts.
    constexpr int gatingBlockMs = 400;
    constexpr double absoluteGateLufs = -70.0;

    // Frames handed to the measuring threads at a time: enough that they wake rarely (a wake
    // costs tens of microseconds in a virtual machine), few enough to stay in the second-level
    // cache.
    constexpr size_t framesPerChunk = 65536;

    /** A thread that runs one job on each chunk it is given, while the next chunk is filled. */
    class ChunkWorker
    {
    public:
        using Job = std::function<void (const float*, size_t)>;

        explicit ChunkWorker (Job jobToRun)
            : job (std::move (jobToRun))
            , thread ([this]
                      { run(); })
        {
        }

        ~ChunkWorker()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                ending = true;
            }

            changed.notify_all();
            thread.join();
        }

        /** Starts the job on the chunk, which stays untouched until waitUntilDone() returns. */
        void start (const float* samples, size_t count)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                chunk = samples;
                chunkSamples = count;
                busy = true;
            }

            changed.notify_all();
        }

        void waitUntilDone()
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this]
                          { return ! busy; });
        }

    private:
        void run()
        {
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> guard (lock);
                    changed.wait (guard, [this]
                                  { return busy || ending; });

                    if (! busy)
                        return;
                }

                job (chunk, chunkSamples);

                {
                    const std::lock_guard<std::mutex> guard (lock);
                    busy = false;
                }

                changed.notify_all();
            }
        }

        const Job job;
        std::mutex lock;
        std::condition_variable changed;
        const float* chunk = nullptr;
        size_t chunkSamples = 0;
        bool busy = false, ending = false;
        std::thread thread; // last, so that it starts once the rest is made
    };
} // namespace

/** The measuring, a chunk behind the thread that fills the next: the loudness and the peaks,
    each on a thread of its own, so that on two cores a pass whose own thread has little to do
    waits only for the slower of them. */
struct LoudnessMeter::Measuring
{
    Measuring (int numChannels, double rate)
        : loudness (measurable (numChannels, rate), rate)
        , truePeakMeter (numChannels, rate)
        , channels ((size_t) numChannels)
        , sampleRate (rate)
    {
        loudnessWorker = std::make_unique<ChunkWorker> ([this] (const float* samples, size_t count)
                                                        { measureLoudness (samples, count); });
        peakWorker = std::make_unique<ChunkWorker> ([this] (const float* samples, size_t count)
                                                    { measurePeaks (samples, count); });
    }

    ~Measuring()
    {
        // The workers go first: their jobs use what follows.
        loudnessWorker.reset();
        peakWorker.reset();
    }

    /** Takes the chunk's samples (swapping vectors), once the last chunk has been measured. */
    void take (std::vector<float>& chunk, size_t samples)
    {
        waitForWorkers();
        std::swap (chunk, work);
        loudnessWorker->start (work.data(), samples);
        peakWorker->start (work.data(), samples);
    }

    void waitUntilDone()
    {
        waitForWorkers();

        if (failed)
            throw FileError ("the loudness measurement ran out of memory");
    }

    /** The channel count, once both meters are known to take it at the rate: 1 to 64 channels
        at 8 kHz to 768 kHz. */
    static int measurable (int numChannels, double rate)
    {
        if (! GatedLoudness::canMeasure (numChannels, rate) || ! (rate >= 8000.0 && rate <= 768000.0))
            throw FileError ("cannot measure the loudness of " + juce::String (numChannels) + " channels at "
                             + juce::String (rate) + " Hz");

        return numChannels;
    }

    void waitForWorkers()
    {
        loudnessWorker->waitUntilDone();
        peakWorker->waitUntilDone();
    }

    void measureLoudness (const float* samples, size_t count)
    {
        try
        {
            loudness.addInterleaved (samples, count / channels);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    void measurePeaks (const float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (samples[i]));

        truePeakMeter.addInterleaved (samples, (int) (count / channels));
    }

    LoudnessReading read() const
    {
        LoudnessReading reading;
        const auto clipMs = (unsigned long) ((double) loudness.getFramesAdded() * 1000.0 / sampleRate);

        if (clipMs < (unsigned long) gatingBlockMs)
        {
            reading.measure = LoudnessMeasure::wholeShortClip;
            reading.integratedLufs = loudness.windowLufs (clipMs);

            if (! (reading.integratedLufs >= absoluteGateLufs))
                reading.integratedLufs = -std::numeric_limits<double>::infinity();
        }
        else
        {
            reading.integratedLufs = loudness.integratedLufs();
        }

        reading.loudnessRangeLu = loudness.loudnessRangeLu();
        reading.samplePeakDb = decibelsOf (peak);
        reading.truePeakDb = decibelsOf (truePeakMeter.getTruePeak());
        return reading;
    }

    // libebur128's readings, to within rounding, in a third of its time.
    GatedLoudness loudness;

    // libebur128's own true-peak reading, to the last bit, at a tenth of its cost.
    TruePeakMeter truePeakMeter;
    const size_t channels;
    const double sampleRate;
    float peak = 0.0f;
    std::vector<float> work;
    std::atomic<bool> failed { false };
    std::unique_ptr<ChunkWorker> loudnessWorker, peakWorker;
};

LoudnessMeter::LoudnessMeter (int numChannels, double rate)
    : channels (numChannels)
    , measuring (std::make_unique<Measuring> (numChannels, rate))
    , filling (framesPerChunk * (size_t) numChannels)
{
}

LoudnessMeter::~LoudnessMeter() = default;

template <typename CopyRun>
void LoudnessMeter::addFrames (int frames, CopyRun&& copyRun)
{
    for (int done = 0; done < frames;)
    {
        const auto room = (int) ((filling.size() - filled) / (size_t) channels);
        const auto run = std::min (frames - done, room);
        copyRun (done, run, filling.data() + filled);
        filled += (size_t) run * (size_t) channels;
        done += run;

        if (filled == filling.size())
            handOver();
    }
}

void LoudnessMeter::handOver()
{
    const auto samples = filled;
    filling.resize (framesPerChunk * (size_t) channels);
    measuring->take (filling, samples);
    filling.resize (framesPerChunk * (size_t) channels);
    filled = 0;
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int count)
{
    const auto* const* samples = buffer.getArrayOfReadPointers();

    addFrames (count, [&] (int first, int run, float* destination)
               {
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* source = samples[channel] + first;

            for (int frame = 0; frame < run; ++frame)
                destination[(size_t) frame * (size_t) channels + (size_t) channel] = source[frame];
        } });
}

void LoudnessMeter::addInterleaved (const float* samples, int count)
{
    addFrames (count, [&] (int first, int run, float* destination)
               { std::copy_n (samples + (size_t) first * (size_t) channels, (size_t) run * (size_t) channels, destination); });
}

void LoudnessMeter::addInterleaved (const int* samples, int count)
{
    // Whole numbers of up to 24 bits, as the writer stores them, are exact in a float.
    addFrames (count, [&] (int first, int run, float* destination)
               {
        const auto* source = samples + (size_t) first * (size_t) channels;

        for (size_t i = 0; i < (size_t) run * (size_t) channels; ++i)
            destination[i] = (float) ((double) source[i] / 2147483648.0); });
}

void LoudnessMeter::addInterleaved (const short* samples, int count)
{
    addFrames (count, [&] (int first, int run, float* destination)
               {
        const auto* source = samples + (size_t) first * (size_t) channels;

        for (size_t i = 0; i < (size_t) run * (size_t) channels; ++i)
            destination[i] = (float) source[i] * (1.0f / 32768.0f); });
}

LoudnessReading LoudnessMeter::read()
{
    if (filled > 0)
        handOver();

    measuring->waitUntilDone();
    return measuring->read();
}

LoudnessReading measureLoudness (AudioInput& input)
{
    std::atomic<float> progress { 0.0f };
    const std::atomic<bool> notCancelled { false };
    return measureLoudness (input, progress, notCancelled);
}

LoudnessReading measureLoudness (AudioInput& input, std::atomic<float>& progress, const std::atomic<bool>& cancelled)
{
    constexpr int blockSize = 65536;
    LoudnessMeter meter (input.getNumChannels(), input.getSampleRate());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    input.rewind();

    for (juce::int64 start = 0; start < input.getLength(); start += blockSize)
    {
        const auto count = (int) std::min ((juce::int64) blockSize, input.getLength() - start);
        if (cancelled.load())
            throw Cancelled();

        input.read (block, count);
        meter.add (block, count);
        progress.store ((float) ((double) (start + count) / (double) input.getLength()));
    }

    return meter.read();
}

double decibelsOf (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

juce::String describe (LoudnessMeasure measure)
{
    return measure == LoudnessMeasure::wholeShortClip ? "whole clip" : "integrated";
}

juce::String formatDecibels (double db, int decimals)
{
    return std::isfinite (db) ? juce::String (db, decimals) : juce::String ("-inf");
}
} // namespace levelling
