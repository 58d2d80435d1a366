/*
 * Supplies the engine tests with signals, filter coefficients, buffer comparisons and ways to run
 * audio through the processor or a bare engine. The runners cut a buffer into consecutive blocks
 * that refer to its own memory, so the result replaces the input. State carries over from block to
 * block, which lets a test switch bypass or parameters midway and look at the whole output
 * afterwards.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace engine_testing
{
using namespace testing_support;

std::unique_ptr<VolmiraProcessor> makePrepared (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<VolmiraProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

juce::AudioBuffer<float> programMaterial (int length)
{
    // Both channels draw from this one generator, so the noise depends on the order in which
    // makeSignal asks for samples. The fixed seed makes it repeatable.
    juce::Random random (42);
    return makeSignal (2, length, [&] (int channel, int i)
                       {
        const auto t = (double) i / rate44k;
        const auto amplitude = i < length / 3 ? 0.01f : (i < 2 * length / 3 ? 0.6f : 0.05f);
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (110.0 + 330.0 * channel) * t)
             + 0.02f * (random.nextFloat() - 0.5f); });
}

juce::AudioBuffer<float> nyquistTone (double detectorLevelDb, double hpCoeff, int length)
{
    const auto magnitude = std::pow (10.0, detectorLevelDb / 20.0);
    // Solves magnitude = 2ac / (1 + c) for a. At 0 dB and c = 0.97886, the 44.1 kHz coefficient,
    // the amplitude is about 1.0108, slightly above the level wanted.
    const auto amplitude = (float) (magnitude * (1.0 + hpCoeff) / (2.0 * hpCoeff));
    return makeSignal (2, length, [=] (int, int i)
                       { return (i % 2 == 0) ? amplitude : -amplitude; });
}

double highPassCoefficient (double sampleRate) { return std::exp (-juce::MathConstants<double>::twoPi * 150.0 / sampleRate); }

// After the given time a fraction 1/e of the distance remains: 10 ms at 44.1 kHz is 441 samples,
// and the coefficient is exp (-1 / 441), about 0.99773.
double onePoleCoefficient (double seconds, double sampleRate) { return std::exp (-1.0 / (seconds * sampleRate)); }

void processWithBypass (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize, const std::function<bool (int)>& bypassedAt)
{
    juce::MidiBuffer midi;

    // The index counts blocks, not samples. blockSize must be above zero, or start would never
    // advance.
    for (int start = 0, index = 0; start < audio.getNumSamples(); start += blockSize, ++index)
    {
        // The last block is cut to what remains: 1000 samples in blocks of 512 give 512 and then
        // 488.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start));

        if (bypassedAt (index))
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
}

void processWithChanges (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize, const std::vector<ParameterChange>& changes, bool bypassed)
{
    juce::MidiBuffer midi;
    size_t made = 0;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // Changes need not be sorted, as the whole list is searched for each block. Those that
        // share a sample are made in list order.
        for (const auto& change : changes)
            if (change.sample == start)
                setParameter (processor.apvts, change.id, change.value), ++made;

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start));

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    // With blocks of 512, a change at sample 700 matches no start and leaves the count short, as
    // does one at or past the end of the buffer.
    EXPECT_EQ (made, changes.size()) << "a change at a sample where no block of " << blockSize << " starts";
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A NaN difference leaves the maximum as it was, because std::max keeps its first argument
    // when the comparison is false; allFinite is the check for such samples.
    auto largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

bool latencyReportArrives (const juce::AudioProcessor& processor, int expectedSamples)
{
    return pumpMessagesUntil ([&]
                              { return processor.getLatencySamples() == expectedSamples; });
}

bool allFinite (const juce::AudioBuffer<float>& audio, int& firstBad)
{
    // Channel 0 is searched to its end first, so firstBad can be later in time than a bad sample
    // in channel 1. It is left untouched when all samples are finite.
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return (firstBad = i), false;

    return true;
}

EngineRig::EngineRig (double sampleRate, const ParameterValues& values, OVVectorMath::InstructionSet set, int numChannels)
    : engine (set, { inputLevelDb, boostDb, outputLevelDb })
{
    // Prepare comes before the settings because the engine starts from the sensitivity it last
    // took: the boost starts at 8.4 dB from the default, but at 9.6 dB if sensitivity 10 is set
    // first.
    engine.prepare (sampleRate, numChannels);
    engine.setLookaheadMs ((double) values[0]);
    engine.setSensitivity ((double) values[1]);
    engine.setInputGainDb (values[2]);
    engine.setOutputVolumeDb (values[3]);
}

void EngineRig::processInBlocks (juce::AudioBuffer<float>& audio, int blockSize, bool bypassed)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start));
        engine.process (block, bypassed);
    }
}
} // namespace engine_testing
