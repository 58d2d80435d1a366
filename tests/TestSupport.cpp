/*
 * Feeds audio through a processor block by block, builds test signals from a function and compares
 * buffers bit by bit.
 */
#include "TestSupport.h"

#include <cstring>

namespace testing_support
{
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block takes what is left: 44100 samples in blocks of 256 end with one of 68.
        const auto count = std::min (blockSize, audio.getNumSamples() - start);
        // This buffer refers to the caller's samples instead of copying them, so the result lands
        // in audio itself.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
        processor.processBlock (block, midi);
    }
}

juce::AudioBuffer<float> makeSignal (int channels, int length, const std::function<float (int, int)>& fill)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            audio.setSample (channel, i, fill (channel, i));

    return audio;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // Comparing bytes differs from ==: 0.0 and -0.0 count as different, while NaNs with equal bits
    // count as the same.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace testing_support
