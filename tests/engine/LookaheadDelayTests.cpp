// The look-ahead delay: the latency it gives for a look-ahead, exactly where an impulse comes
// out, the fade to a new read position and where a change that waits for one begins, the channels
// after the first two, and what it makes of samples that are not finite.

#include "EngineTestSupport.h"
#include "engine/OVLookaheadDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineLookaheadDelay, TheLookaheadInWholeSamplesWithinTheLine)
{
    struct Row
    {
        double lookaheadMs, sampleRate;
        int samples;
    };
    const Row rows[] = {
        { 10.0, rate44k, 441 }, { 10.0, rate48k, 480 }, { 5.0, rate48k, 240 }, { 7.5, rate48k, 360 }, { 7.5, rate44k, 330 }, // 330.75, rounded down
        { 10.0, 1'000'000.0, 8191 }, // 10000 would not fit the line
        { 10.0, 50.0, 1 }, // half a sample: at least one
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.lookaheadMs) + " ms at " + std::to_string (row.sampleRate));
        EXPECT_EQ (OVLookaheadDelay::samplesFor (row.lookaheadMs, row.sampleRate), row.samples);
    }
}

TEST (EngineCoefficients, LookaheadIsLimitedToTheDelayLine)
{
    // 10 ms at 1 MHz would need 10000 samples; the delay line holds 8191 at most.
    auto processor = makePrepared (1'000'000.0);
    EXPECT_EQ (processor->getLatencySamples(), 8191);

    auto slow = makePrepared (50.0);
    EXPECT_EQ (slow->getLatencySamples(), 1);
}

TEST (EngineProcessing, ImpulseComesOutExactlyAtTheReportedLatency)
{
    for (const auto rate : { rate44k, rate48k })
    {
        auto processor = makePrepared (rate);
        auto audio = makeSignal (2, 2048, [] (int, int i)
                                 { return i == 0 ? 1.0f : 0.0f; });
        processInBlocks (*processor, audio, 256);

        const auto latency = processor->getLatencySamples();
        ASSERT_GT (latency, 0);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (i == latency)
                EXPECT_GT (audio.getSample (0, i), 0.0f) << rate;
            else
                ASSERT_EQ (audio.getSample (0, i), 0.0f) << rate << " Hz, sample " << i;
        }
    }
}

TEST (EngineLookaheadDelay, ANewDelayFadesLinearlyOverTenMilliseconds)
{
    // A steady input through both reads of the fade: the new read's share rises by 1 / 441 a
    // sample, so that the output moves from the old read's sample to the new one's in a line.
    OVLookaheadDelay delay;
    delay.prepare (2, rate44k);
    OVSampleRun run;
    const auto unity = OVGainRamp::steadyAt (1.0);
    float left[OVSampleRun::capacity], right[OVSampleRun::capacity];
    float* const channels[] = { left, right };
    int written = 0;
    std::vector<float> out;

    // The input is its own sample index, so that a read at delay d gives n - d.
    auto runOnce = [&] (int delaySamples)
    {
        run.count = OVSampleRun::capacity;
        for (int i = 0; i < run.count; ++i)
            left[i] = right[i] = (float) (written + i);
        delay.run (channels, 2, 0, unity, delaySamples, run);
        for (int i = 0; i < run.count; ++i)
            out.push_back (run.delayed.left[i]);
        written += run.count;
    };

    for (int n = 0; n < 4; ++n)
        runOnce (200);

    const auto fadeStart = written;
    for (int n = 0; n < 10; ++n)
        runOnce (100);

    for (int k = 0; k < 600; ++k)
    {
        const auto n = fadeStart + k;
        const auto share = (float) std::min (k + 1, fadeSamples44k) / (float) fadeSamples44k;
        ASSERT_NEAR (out[(size_t) n], (float) (n - 200) * (1.0f - share) + (float) (n - 100) * share, 1e-3f) << k;
    }

    EXPECT_EQ (out.back(), (float) (written - 1 - 100));
}

TEST (EngineBlocks, LookaheadChangeTakesEffectInTheNextBlockAndReachesTheHostFromTheMessageThread)
{
    auto processor = makePrepared (rate48k);
    EXPECT_EQ (processor->getLatencySamples(), 480);

    auto audio = makeSignal (2, 1024, [] (int, int)
                             { return 0.0f; });
    processInBlocks (*processor, audio, 512);

    setParameter (processor->apvts, "lookahead", 5.0f);
    audio = makeSignal (2, 1024, [] (int, int i)
                        { return i == 0 ? 0.5f : 0.0f; });
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, 512);
    processor->processBlock (first, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (audio.getSample (0, i) != 0.0f, i == 240) << i;

    // Telling the host on the audio thread would post a message there, which locks and allocates.
    EXPECT_EQ (processor->getLatencySamples(), 480);
    EXPECT_TRUE (latencyReportArrives (*processor, 240)) << "latency " << processor->getLatencySamples();
}

TEST (EngineAutomation, ALookaheadChangeFadesToTheNewReadPositionAndAChangeDuringTheFadeWaits)
{
    // At 48 kHz the fade takes 480 samples. The look-ahead goes from 10 to 5 ms, and 64 samples
    // later, during that fade, to 7.5 ms, which fades in once the first fade is over.
    auto processor = makePrepared (rate48k);
    auto silence = makeSignal (2, 1024, [] (int, int)
                               { return 0.0f; });
    processInBlocks (*processor, silence, 512);

    juce::MidiBuffer midi;
    auto audio = makeSignal (2, 4096, [] (int, int i)
                             { return i == 2000 ? 0.5f : 0.0f; });
    setParameter (processor->apvts, "lookahead", 5.0f);
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, 64);
    processor->processBlock (first, midi);
    setParameter (processor->apvts, "lookahead", 7.5f);
    juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), 2, 64, 4096 - 64);
    processInBlocks (*processor, rest, 512);

    // Long after both fades the impulse comes out at 7.5 ms, and only there.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ (audio.getSample (0, i) != 0.0f, i == 2000 + 360) << i;

    EXPECT_TRUE (latencyReportArrives (*processor, 360)) << "latency " << processor->getLatencySamples();
}

TEST (EngineAutomation, AChangeThatWaitsForAFadeBeginsAtTheSampleAfterItInBlocksOfAnySize)
{
    // At 44.1 kHz the look-ahead goes from 10 ms (441 samples) to 5 ms (220) at sample 900, and
    // during that fade to 6.5 ms (286) at sample 1200: the second fade begins at sample 1341,
    // the one after the first fade's last, wherever the blocks and the engine's runs fall.
    // Bypassed, the output is the dry input through the fades; the input is a ramp, so that a
    // read at delay d gives (n - d) / 4096.
    constexpr int length = 3000, firstFade = 900, secondFade = firstFade + fadeSamples44k;
    const std::vector<ParameterChange> changes { { firstFade, "lookahead", 5.0f }, { 1200, "lookahead", 6.5f } };
    const auto ramp = makeSignal (2, length, [] (int, int i)
                                  { return (float) i / 4096.0f; });
    const auto tone = makeSignal (2, length, [] (int, int i)
                                  { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate44k); });

    const auto expected = [] (int n)
    {
        const auto read = [n] (int delay)
        { return (float) (n - delay) / 4096.0f; };

        if (n < firstFade)
            return read (441);

        const auto [start, from, to] = n < secondFade ? std::array { firstFade, 441, 220 } : std::array { secondFade, 220, 286 };
        const auto share = (float) std::min (n - start + 1, fadeSamples44k) / (float) fadeSamples44k;
        return read (from) * (1.0f - share) + read (to) * share;
    };

    juce::AudioBuffer<float> processedSampleBySample;

    for (const auto blockSize : { 1, 60, 100, 300 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto bypassed = ramp;
        processWithChanges (*makePrepared(), bypassed, blockSize, changes, true);

        // From where the bypass's own fade is over.
        for (int n = 2 * fadeSamples44k; n < length; ++n)
            ASSERT_NEAR (bypassed.getSample (0, n), expected (n), 1e-6f) << "sample " << n;

        auto processed = tone;
        processWithChanges (*makePrepared(), processed, blockSize, changes);

        if (blockSize == 1)
            processedSampleBySample = processed;
        else
            EXPECT_LE (largestDifference (processed, processedSampleBySample), 1e-6f);
    }
}

TEST (EngineChannels, FurtherChannelsAreDelayedLikeTheFirstTwoButNotCompressed)
{
    const auto front = makeSignal (2, 8000, [] (int channel, int i)
                                   { return 0.05f * (float) std::sin (i * (0.01 + channel * 0.003)); });
    const auto further = [] (int channel, int i)
    { return 0.25f * (float) std::cos (i * 0.01 * channel); };
    const std::pair<const char*, std::function<bool (int)>> bypassPatterns[] = {
        { "processed", [] (int)
          { return false; } },
        { "bypassed", [] (int)
          { return true; } },
    };

    auto render = [&] (const juce::AudioChannelSet& set, const std::function<bool (int)>& bypassedAt)
    {
        VolmiraProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout)) << set.getDescription();
        processor.prepareToPlay (rate44k, 512);
        setParameter (processor.apvts, "outputVolume", -6.0f);
        auto audio = makeSignal (set.size(), front.getNumSamples(), [&] (int channel, int i)
                                 { return channel < 2 ? front.getSample (channel, i) : further (channel, i); });
        processWithBypass (processor, audio, 512, bypassedAt);
        EXPECT_EQ (processor.getLatencySamples(), 441);
        return audio;
    };

    for (const auto& [name, bypassedAt] : bypassPatterns)
    {
        SCOPED_TRACE (name);
        const auto stereo = render (juce::AudioChannelSet::stereo(), bypassedAt);
        const auto quad = render (juce::AudioChannelSet::quadraphonic(), bypassedAt);
        const auto bypassed = bypassedAt (0);
        const auto volume = bypassed ? 1.0f : std::pow (10.0f, -6.0f / 20.0f);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (quad.getReadPointer (channel), stereo.getReadPointer (channel), sizeof (float) * 8000), 0);

        // Bypassed from the first block, the output has faded to the dry input after 10 ms.
        for (int i = bypassed ? fadeSamples44k : 0; i < quad.getNumSamples(); ++i)
            for (int channel = 2; channel < 4; ++channel)
                ASSERT_EQ (quad.getSample (channel, i), i < 441 ? 0.0f : further (channel, i - 441) * volume)
                    << "channel " << channel << ", sample " << i;
    }
}

TEST (EngineChannels, ChannelsBeyondThePreparedBusAreSilenced)
{
    // No host sends more channels than the bus it prepared; without a delay line such a channel
    // cannot be kept in time with the others.
    auto processor = makePrepared();
    auto audio = makeSignal (3, 1024, [] (int, int i)
                             { return 0.25f * (float) std::sin (i * 0.05); });
    processInBlocks (*processor, audio, 256);

    EXPECT_EQ (audio.getMagnitude (2, 0, 1024), 0.0f);
    EXPECT_GT (audio.getMagnitude (0, 441, 1024 - 441), 0.1f);
}

TEST (EngineBlocks, NonFiniteInputCountsAsSilenceAndProcessingCarriesOn)
{
    const auto clean = programMaterial (20000);
    auto poisoned = clean;
    auto zeroed = clean;
    const std::pair<int, float> faults[] = {
        { 100, std::numeric_limits<float>::quiet_NaN() },
        { 5000, std::numeric_limits<float>::infinity() },
        { 5001, -std::numeric_limits<float>::infinity() },
        { 12000, std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& [index, value] : faults)
    {
        poisoned.setSample (index % 2, index, value);
        zeroed.setSample (index % 2, index, 0.0f);
    }

    auto first = makePrepared();
    processInBlocks (*first, poisoned, 512);
    processInBlocks (*makePrepared(), zeroed, 512);

    EXPECT_TRUE (identical (poisoned, zeroed));
    EXPECT_TRUE (std::isfinite (first->inputLevelDb.load()));
    EXPECT_TRUE (std::isfinite (first->boostDb.load()));
}
