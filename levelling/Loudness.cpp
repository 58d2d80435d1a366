#include "Loudness.h"

#include "TruePeakMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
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

    // Frames handed to the measuring thread at a time: large enough that handing over costs
    // nothing beside the measuring, small enough to stay in the cache.
    constexpr size_t framesPerChunk = 16384;

    struct StateDeleter
    {
        void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
    };
} // namespace

/** The measuring thread: it measures one chunk while the next is filled. */
struct LoudnessMeter::Measuring
{
    Measuring (int numChannels, double rate)
        : state (ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (rate), EBUR128_MODE_I | EBUR128_MODE_LRA))
        , truePeakMeter (numChannels, rate)
        , sampleRate (rate)
    {
        if (state == nullptr)
            throw FileError ("cannot measure the loudness of " + juce::String (numChannels) + " channels at "
                             + juce::String (rate) + " Hz");

        thread = std::thread ([this]
                              { run(); });
    }

    ~Measuring()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            ending = true;
        }

        changed.notify_all();
        thread.join();
    }

    /** Takes the chunk's samples (swapping vectors), once the last chunk has been measured. */
    void take (std::vector<float>& chunk, size_t samples)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this]
                      { return ! busy; });
        std::swap (chunk, work);
        workSamples = samples;
        busy = true;
        changed.notify_all();
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this]
                      { return ! busy; });

        if (failed)
            throw FileError ("the loudness measurement ran out of memory");
    }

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

            measure (work.data(), workSamples);

            {
                const std::lock_guard<std::mutex> guard (lock);
                busy = false;
            }

            changed.notify_all();
        }
    }

    void measure (const float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (samples[i]));

        const auto frameCount = count / state->channels;

        if (ebur128_add_frames_float (state.get(), samples, frameCount) != EBUR128_SUCCESS)
            failed = true;

        truePeakMeter.addInterleaved (samples, (int) frameCount);

        frames += (juce::int64) frameCount;
    }

    LoudnessReading read() const
    {
        constexpr auto silence = -std::numeric_limits<double>::infinity();
        LoudnessReading reading;

        // The momentary loudness keeps the last 400 ms, which holds all of a shorter clip.
        const auto clipMs = (unsigned long) ((double) frames * 1000.0 / sampleRate);

        if (clipMs < (unsigned long) gatingBlockMs)
        {
            reading.measure = LoudnessMeasure::wholeShortClip;

            if (clipMs == 0 || ebur128_loudness_window (state.get(), clipMs, &reading.integratedLufs) != EBUR128_SUCCESS
                || ! (reading.integratedLufs >= absoluteGateLufs))
                reading.integratedLufs = silence;
        }
        else if (ebur128_loudness_global (state.get(), &reading.integratedLufs) != EBUR128_SUCCESS)
        {
            reading.integratedLufs = silence;
        }

        if (ebur128_loudness_range (state.get(), &reading.loudnessRangeLu) != EBUR128_SUCCESS)
            reading.loudnessRangeLu = 0.0;

        reading.samplePeakDb = decibelsOf (peak);
        reading.truePeakDb = decibelsOf (truePeakMeter.getTruePeak());
        return reading;
    }

    std::unique_ptr<ebur128_state, StateDeleter> state;

    // libebur128's own true-peak reading, to the last bit, at a tenth of its cost.
    TruePeakMeter truePeakMeter;
    const double sampleRate;
    float peak = 0.0f;
    juce::int64 frames = 0;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<float> work;
    size_t workSamples = 0;
    bool busy = false, ending = false, failed = false;
    std::thread thread;
};

LoudnessMeter::LoudnessMeter (int numChannels, double rate)
    : channels (numChannels)
    , measuring (std::make_unique<Measuring> (numChannels, rate))
    , filling (framesPerChunk * (size_t) numChannels)
{
}

LoudnessMeter::~LoudnessMeter() = default;

template <typename CopyFrame>
void LoudnessMeter::addFrames (int frames, CopyFrame&& copyFrame)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        copyFrame (frame, filling.data() + filled);
        filled += (size_t) channels;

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

    addFrames (count, [&] (int frame, float* destination)
               {
        for (int channel = 0; channel < channels; ++channel)
            destination[channel] = samples[channel][frame]; });
}

void LoudnessMeter::addInterleaved (const float* samples, int count)
{
    addFrames (count, [&] (int frame, float* destination)
               { std::copy_n (samples + (size_t) frame * (size_t) channels, channels, destination); });
}

void LoudnessMeter::addInterleaved (const int* samples, int count)
{
    // Whole numbers of up to 24 bits, as the writer stores them, are exact in a float.
    addFrames (count, [&] (int frame, float* destination)
               {
        for (int channel = 0; channel < channels; ++channel)
            destination[channel] = (float) ((double) samples[(size_t) frame * (size_t) channels + (size_t) channel] / 2147483648.0); });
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
    constexpr int blockSize = 65536;
    LoudnessMeter meter (input.getNumChannels(), input.getSampleRate());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    input.rewind();

    for (juce::int64 start = 0; start < input.getLength(); start += blockSize)
    {
        const auto count = (int) std::min ((juce::int64) blockSize, input.getLength() - start);
        input.read (block, count);
        meter.add (block, count);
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
