#pragma once

#include "TestSupport.h"

#include <cmath>

/** What volmira_direct_render renders with the plug-in's own code, in a process of its own, for
    the host tests to compare with the same passage rendered through the loaded bundle. */
namespace direct_render
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
inline constexpr testing_support::ParameterValues settings { 7.0f, 8.0f, -3.0f, 2.5f };

/** Two seconds of stereo: a quiet part with a little noise, then a loud part. */
inline juce::AudioBuffer<float> passage()
{
    constexpr auto length = (int) sampleRate * 2;
    juce::Random random (7);
    return testing_support::makeSignal (2, length, [&] (int channel, int i)
                                        {
        const auto amplitude = i < length / 2 ? 0.02f : 0.4f;
        return amplitude * (float) std::sin (0.013 * i * (channel + 1)) + 0.01f * (random.nextFloat() - 0.5f); });
}

/** The hosted plug-in receives parameter changes with its next block, and preparing starts the
    engine from the values its last block saw: so both renders prepare, take one silent block,
    and start again from a fresh prepare. */
template <typename Prepare>
void prime (juce::AudioProcessor& processor, Prepare&& prepare)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    prepare();
    testing_support::processInBlocks (processor, silence, blockSize);
    processor.releaseResources();
    prepare();
}
} // namespace direct_render
