#include "Loudness.h"

#include <cmath>
#include <limits>

namespace levelling
{
void LoudnessMeter::StateDeleter::operator() (ebur128_state* s) const
{
    ebur128_destroy (&s);
}

namespace
{
    // BS.1770's gating block, and the absolute gate below which nothing counts.
    constexpr int gatingBlockMs = 400;
    constexpr double absoluteGateLufs = -70.0;
} // namespace

LoudnessMeter::LoudnessMeter (int channels, double rate)
    : state (ebur128_init ((unsigned int) channels, (unsigned long) std::lround (rate), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))
    , sampleRate (rate)
{
    if (state == nullptr)
        throw FileError ("cannot measure the loudness of " + juce::String (channels) + " channels at "
                         + juce::String (rate) + " Hz");
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int count)
{
    const auto channels = buffer.getNumChannels();
    interleaved.resize ((size_t) (count * channels));

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        peak = std::max (peak, buffer.getMagnitude (channel, 0, count));

        for (int i = 0; i < count; ++i)
            interleaved[(size_t) (i * channels + channel)] = samples[i];
    }

    if (ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) count) != EBUR128_SUCCESS)
        throw FileError ("the loudness measurement ran out of memory");

    frames += count;
}

LoudnessReading LoudnessMeter::read() const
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

    auto truePeak = 0.0;

    for (unsigned int channel = 0; channel < state->channels; ++channel)
    {
        double channelPeak = 0.0;

        if (ebur128_true_peak (state.get(), channel, &channelPeak) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, channelPeak);
    }

    reading.truePeakDb = decibelsOf (truePeak);
    return reading;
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
