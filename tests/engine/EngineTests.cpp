#include "TestHelpers.h"
#include "engine/OVBoostSmoother.h"
#include "engine/OVEngineCoefficients.h"
#include "engine/OVLookaheadDelay.h"
#include "engine/OVSideChainDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace testing_support;

namespace
{
constexpr double rate44k = 44100.0;
constexpr double rate48k = 48000.0;

std::unique_ptr<VolmiraProcessor> makePrepared (double sampleRate = rate44k, int blockSize = 512)
{
    auto processor = std::make_unique<VolmiraProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// A mix of a quiet passage, a loud one and a noise burst, different in the two channels.
juce::AudioBuffer<float> programMaterial (int length)
{
    juce::Random random (42);
    return makeSignal (2, length, [&] (int channel, int i)
                       {
        const auto t = (double) i / rate44k;
        const auto amplitude = i < length / 3 ? 0.01f : (i < 2 * length / 3 ? 0.6f : 0.05f);
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (110.0 + 330.0 * channel) * t)
             + 0.02f * (random.nextFloat() - 0.5f); });
}

// Alternating +a, -a: after the side-chain high-pass its magnitude is the constant 2ac / (1 + c),
// so the detector settles on a known level.
juce::AudioBuffer<float> nyquistTone (double detectorLevelDb, double hpCoeff, int length)
{
    const auto magnitude = std::pow (10.0, detectorLevelDb / 20.0);
    const auto amplitude = (float) (magnitude * (1.0 + hpCoeff) / (2.0 * hpCoeff));
    return makeSignal (2, length, [=] (int, int i)
                       { return (i % 2 == 0) ? amplitude : -amplitude; });
}

float softClip (float x) { return x / (std::abs (x) + 1.0f); }

// The side-chain high-pass's coefficient for its 150 Hz corner.
double highPassCoefficient (double sampleRate) { return std::exp (-juce::MathConstants<double>::twoPi * 150.0 / sampleRate); }

// A one-pole smoothing coefficient for a time constant.
double onePoleCoefficient (double seconds, double sampleRate) { return std::exp (-1.0 / (seconds * sampleRate)); }

OVEngineCoefficients coefficientsFor (double sensitivity, double sampleRate = rate44k, double lookaheadMs = 10.0)
{
    return OVEngineCoefficients::compute (lookaheadMs, sensitivity, sampleRate, OVLookaheadDelay::length);
}

/** Processes consecutive blocks, bypassed where bypassedAt (block index) says so. */
void processWithBypass (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize, const std::function<bool (int)>& bypassedAt)
{
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < audio.getNumSamples(); start += blockSize, ++index)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start));

        if (bypassedAt (index))
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
}

constexpr int fadeSamples44k = 441; // 10 ms

// The processor tells the host about a new latency from a timer on the message thread; false if
// the latency it reports never becomes the expected one.
bool latencyReportArrives (const juce::AudioProcessor& processor, int expectedSamples)
{
    return testing_support::pumpMessagesUntil ([&]
                                               { return processor.getLatencySamples() == expectedSamples; });
}

bool allFinite (const juce::AudioBuffer<float>& audio, int& firstBad)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return (firstBad = i), false;

    return true;
}
} // namespace

//==============================================================================
TEST (EngineCoefficients, SensitivitySetsThresholdRatioAndMakeup)
{
    struct Row
    {
        float sensitivity;
        double thresholdDb, ratio, makeupDb;
    };
    const Row rows[] = {
        { 1.0f, -24.0, 2.0, 1.0 },
        { 5.0f, -18.6667, 3.3333, 3.2222 },
        { 8.0f, -14.6667, 4.3333, 4.8889 },
        { 10.0f, -12.0, 5.0, 6.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sensitivity);
        const auto c = coefficientsFor (row.sensitivity);

        EXPECT_NEAR (c.thresholdDb, row.thresholdDb, 1e-4);
        EXPECT_NEAR (c.ratio, row.ratio, 1e-4);
        EXPECT_NEAR (20.0 * std::log10 (c.makeupGain), row.makeupDb, 1e-4);
        EXPECT_DOUBLE_EQ (c.kneeStartDb, c.thresholdDb - 6.0);
    }
}

TEST (EngineCoefficients, FollowTheSampleRate)
{
    // Each smoothing coefficient is exp (-1 / (time constant x rate)); the side-chain high-pass's
    // is exp (-2 pi x corner / rate). Read back in their own units, they must not move with the rate.
    auto timeConstantMs = [] (double coefficient, double rate)
    { return -1000.0 / (rate * std::log (coefficient)); };
    auto cornerHz = [] (double coefficient, double rate)
    { return -rate * std::log (coefficient) / juce::MathConstants<double>::twoPi; };

    for (const auto& [rate, latency] : { std::pair { rate44k, 441 }, std::pair { rate48k, 480 } })
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (makePrepared (rate)->getLatencySamples(), latency);

        const auto c = coefficientsFor (5.0, rate);
        EXPECT_EQ (c.lookaheadSamples, latency);
        EXPECT_NEAR (cornerHz (c.hpCoeff, rate), 150.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (c.attackCoeff, rate), 40.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (c.releaseCoeff, rate), 350.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (c.releaseMidCoeff, rate), 150.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (c.releaseFastCoeff, rate), 30.0, 1e-9);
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

TEST (EngineCoefficients, PrepareStartsTwelveDecibelsUnderTheThreshold)
{
    // 12 dB under the threshold of sensitivity 5 (-18.67 dB) the curve asks for 12 x 0.7 dB. One
    // silent sample later the boost has hardly begun to fall.
    auto processor = makePrepared();
    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    juce::MidiBuffer midi;
    processor->processBlock (silence, midi);

    EXPECT_NEAR (processor->boostDb.load(), 8.4, 1e-3);
}

//==============================================================================
TEST (EngineProcessing, OutputDoesNotDependOnBlockSize)
{
    const auto input = programMaterial ((int) rate44k * 3);

    // Prepared for blocks of 64: a host may still send larger ones.
    auto render = [&] (int blockSize)
    {
        auto processor = makePrepared (rate44k, 64);
        auto audio = input;
        processInBlocks (*processor, audio, blockSize);
        return audio;
    };

    const auto reference = render (512);

    for (const auto blockSize : { 1, 7, 64, 4096 })
        EXPECT_TRUE (identical (render (blockSize), reference)) << "block size " << blockSize;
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

TEST (EngineProcessing, SilenceStaysExactlySilentWhileTheBoostFallsAway)
{
    auto processor = makePrepared();
    juce::AudioBuffer<float> sample (2, 1);
    juce::MidiBuffer midi;

    for (int n = 0; n < (int) rate44k * 4; ++n)
    {
        sample.clear();
        processor->processBlock (sample, midi);
        ASSERT_EQ (sample.getSample (0, 0), 0.0f);
        ASSERT_EQ (sample.getSample (1, 0), 0.0f);
    }

    EXPECT_GE (processor->boostDb.load(), 0.0f);
    EXPECT_LT (processor->boostDb.load(), 0.01f);
    EXPECT_EQ (processor->inputLevelDb.load(), -96.0f);
    EXPECT_EQ (processor->outputLevelDb.load(), -96.0f);
}

TEST (EngineStages, BoostFallsFasterTheFurtherItHasToFall)
{
    // With nothing to boost, each step keeps c of the boost, with the release constant that the
    // remaining size selects: 30 ms above 15 dB, 150 ms above 6 dB, 350 ms below.
    OVBoostSmoother smoother;
    smoother.reset (24.0);
    const auto coefficients = coefficientsFor (5.0);
    const double noTarget[1] = { 0.0 };
    const OVVectorMath vectorMath;
    double boostDb[1], boostGain[1];
    int fastSteps = 0, midSteps = 0, slowSteps = 0;

    for (int n = 0; n < (int) rate44k * 4; ++n)
    {
        const auto before = smoother.currentBoostDb;
        const auto seconds = before > 15.0 ? 0.03 : (before > 6.0 ? 0.15 : 0.35);
        (before > 15.0 ? fastSteps : (before > 6.0 ? midSteps : slowSteps))++;

        smoother.run (noTarget, 1, coefficients, vectorMath, boostDb, boostGain);
        ASSERT_NEAR (smoother.currentBoostDb, onePoleCoefficient (seconds, rate44k) * before, 1e-12) << n;
        ASSERT_EQ (boostDb[0], smoother.currentBoostDb);
        ASSERT_NEAR (boostGain[0], std::pow (10.0, boostDb[0] / 20.0), 1e-12);
    }

    EXPECT_GT (fastSteps, 0);
    EXPECT_GT (midSteps, 0);
    EXPECT_GT (slowSteps, (int) rate44k);
}

TEST (EngineProcessing, SteadyLevelsSettleOnTheGainCurve)
{
    // Sensitivity 5: threshold -18.667 dB, ratio 3.333 (slope 0.7); sensitivity 10: -12 dB, 5 (0.8).
    struct Row
    {
        float sensitivity;
        double levelDb;
        double expectedBoostDb;
        const char* what;
    };
    const Row rows[] = {
        { 5.0f, -18.6667 - 10.0, 7.0, "10 dB under the threshold" },
        { 10.0f, -22.0, 8.0, "10 dB under at sensitivity 10" },
        { 5.0f, -18.6667 - 3.0, 0.7 * 3.0 * 0.25, "inside the knee" },
        { 5.0f, -40.0, 0.5 * 21.3333 * 0.7, "quiet-signal weight one half" },
        { 5.0f, -55.0, 0.0, "below -50 dB: no boost" },
        { 5.0f, -10.0, 0.0, "above the threshold" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VolmiraProcessor processor;
        setParameter (processor.apvts, "sensitivity", row.sensitivity);
        processor.prepareToPlay (rate44k, 512);

        auto audio = nyquistTone (row.levelDb, highPassCoefficient (rate44k), (int) rate44k * 6);
        processInBlocks (processor, audio, 512);

        // The single-precision envelope stops within about 0.006 dB of a steady level.
        EXPECT_NEAR (processor.boostDb.load(), row.expectedBoostDb, 0.01);
    }
}

TEST (EngineProcessing, AboveTheThresholdOnlyMakeupAndClipperAct)
{
    auto processor = makePrepared();
    const auto input = nyquistTone (-8.0, highPassCoefficient (rate44k), (int) rate44k * 10);
    auto audio = input;
    processInBlocks (*processor, audio, 512);

    const auto latency = processor->getLatencySamples();
    // Sensitivity 5: a make-up gain of 1 + 5 x 4/9 dB.
    const auto makeup = (float) std::pow (10.0, (1.0 + 5.0 * 4.0 / 9.0) / 20.0);

    for (int i = audio.getNumSamples() - 1000; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_NEAR (audio.getSample (channel, i), softClip (input.getSample (channel, i - latency) * makeup), 1e-6f);
}

TEST (EngineProcessing, InputGainActsBeforeTheMetersAndTheDetector)
{
    constexpr float gainDb = -6.0f;
    const auto gain = (float) juce::Decibels::decibelsToGain ((double) gainDb);
    const auto tone = [] (float amplitude)
    {
        return makeSignal (2, (int) rate44k * 4, [=] (int, int i)
                           { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate44k); });
    };

    struct Settled
    {
        float inputDb, boostDb;
    };
    auto settle = [] (float inputGainDb, juce::AudioBuffer<float> audio)
    {
        VolmiraProcessor processor;
        setParameter (processor.apvts, "inputGain", inputGainDb);
        processor.prepareToPlay (rate44k, 512);
        processInBlocks (processor, audio, 512);
        return Settled { processor.inputLevelDb.load(), processor.boostDb.load() };
    };

    const auto attenuated = settle (gainDb, tone (0.1f));
    const auto unchanged = settle (0.0f, tone (0.1f));
    const auto quieterTone = settle (0.0f, tone (0.1f * gain));

    EXPECT_NEAR (attenuated.inputDb, unchanged.inputDb + gainDb, 0.01);
    EXPECT_GT (attenuated.boostDb, unchanged.boostDb + 1.0f);
    EXPECT_NEAR (attenuated.boostDb, quieterTone.boostDb, 1e-4);
}

TEST (EngineProcessing, BoostStartsToFallBeforeALoudPartLeavesTheDelayLine)
{
    auto processor = makePrepared();
    const auto latency = processor->getLatencySamples();
    const auto step = (int) rate44k * 2;
    auto audio = makeSignal (2, step + latency, [=] (int, int i)
                             {
        const auto amplitude = i < step ? 0.05f : 0.5f;
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate44k); });

    // One sample per block, so that the boost meter can be read after every sample.
    std::vector<float> boost;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        juce::AudioBuffer<float> sample (audio.getArrayOfWritePointers(), 2, i, 1);
        juce::MidiBuffer midi;
        processor->processBlock (sample, midi);
        boost.push_back (processor->boostDb.load());
    }

    // Settled: over the last look-ahead before the step the boost only ripples with the tone.
    const auto settled = std::minmax_element (boost.begin() + step - latency, boost.begin() + step);
    EXPECT_GT (*settled.first, 6.0f);
    EXPECT_LT (*settled.second - *settled.first, 0.01f);

    // The detector hears the loud part as it comes in, the audio path a look-ahead later.
    auto falling = (size_t) step;
    while (falling < boost.size() && boost[falling] > *settled.first - 0.05f)
        ++falling;

    EXPECT_LT (falling, (size_t) (step + latency));
}

TEST (EngineProcessing, BassIsBoostedMoreThanTrebleOfTheSamePeak)
{
    auto settledBoost = [] (double frequency)
    {
        auto processor = makePrepared();
        auto audio = makeSignal (2, (int) rate44k * 3, [=] (int, int i)
                                 { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate44k); });
        processInBlocks (*processor, audio, 512);
        return processor->boostDb.load();
    };

    EXPECT_GT (settledBoost (60.0), settledBoost (3000.0) + 3.0f);
}

TEST (EngineProcessing, MeterPeakHoldDecaysPerSample)
{
    auto processor = makePrepared();
    auto audio = makeSignal (2, (int) rate44k + 1, [] (int channel, int i)
                             { return i == 0 && channel == 1 ? -0.5f : 0.0f; });
    processInBlocks (*processor, audio, 441);

    // One second of 0.9999 per sample is about -38.3 dB below the peak.
    EXPECT_NEAR (processor->inputLevelDb.load(), 20.0 * std::log10 (0.5) - 38.3, 0.1);
}

TEST (EngineProcessing, OutputStaysUnderFullScaleBeforeTheVolume)
{
    auto processor = makePrepared();
    setParameter (processor->apvts, "outputVolume", 12.0f);
    auto audio = makeSignal (2, 8192, [] (int, int i)
                             { return (i % 2 == 0) ? 40.0f : -40.0f; });
    processInBlocks (*processor, audio, 512);

    EXPECT_LT (processor->outputLevelDb.load(), 0.0f);
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 3.99f);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 3.9f);
}

//==============================================================================
TEST (EngineChannels, MonoIsProcessedAsTwoEqualChannels)
{
    const auto stereoInput = makeSignal (2, 20000, [] (int, int i)
                                         { return 0.05f * (float) std::sin (i * 0.01); });
    const std::pair<const char*, std::function<bool (int)>> bypassPatterns[] = {
        { "never bypassed", [] (int)
          { return false; } },
        { "bypass toggling", [] (int block)
          { return block % 5 >= 2; } },
    };

    for (const auto& [name, bypassedAt] : bypassPatterns)
    {
        SCOPED_TRACE (name);
        auto stereo = stereoInput;
        processWithBypass (*makePrepared(), stereo, 512, bypassedAt);

        juce::AudioBuffer<float> mono (1, stereoInput.getNumSamples());
        mono.copyFrom (0, 0, stereoInput, 0, 0, stereoInput.getNumSamples());
        processWithBypass (*makePrepared(), mono, 512, bypassedAt);

        EXPECT_EQ (std::memcmp (mono.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * (size_t) mono.getNumSamples()), 0);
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

TEST (EngineBlocks, EmptyBlocksTakeParametersAndTouchNothingElse)
{
    auto processor = makePrepared (rate48k);
    auto audio = programMaterial (4096);
    processInBlocks (*processor, audio, 512);

    const auto meters = std::make_tuple (processor->inputLevelDb.load(), processor->boostDb.load(), processor->outputLevelDb.load());
    setParameter (processor->apvts, "lookahead", 5.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples (2, 0);
    processor->processBlock (noSamples, midi);
    EXPECT_TRUE (latencyReportArrives (*processor, 240)) << "latency " << processor->getLatencySamples();

    juce::AudioBuffer<float> noChannels (0, 64);
    processor->processBlock (noChannels, midi);

    EXPECT_EQ (meters, std::make_tuple (processor->inputLevelDb.load(), processor->boostDb.load(), processor->outputLevelDb.load()));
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

TEST (EngineBlocks, DetectorRecoversFromSamplesNearTheLargestFloat)
{
    auto processor = makePrepared();
    auto blowUp = makeSignal (2, 64, [] (int, int i)
                              { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); });
    processInBlocks (*processor, blowUp, 64);

    auto quiet = makeSignal (2, (int) rate44k * 3, [] (int, int i)
                             { return 0.05f * (float) std::sin (i * 0.05); });
    processInBlocks (*processor, quiet, 512);

    for (int i = 1000; i < quiet.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (quiet.getSample (0, i))) << i;

    // Compressing again: a quiet tone is raised as usual.
    EXPECT_GT (processor->boostDb.load(), 3.0f);

    // The detector on its own: an overflow in one sample, a finite envelope from the next.
    OVLookaheadDelay delay;
    delay.prepare (1, rate44k);
    OVSideChainDetector detector;
    detector.reset (0.1);
    OVSampleRun run;
    run.count = 2;
    const auto unity = OVGainRamp::across (1.0, 1.0, 2);
    const auto c = coefficientsFor (5.0);
    float blowUpSamples[2] = { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
    float* const blowUpChannel[] = { blowUpSamples };
    delay.run (blowUpChannel, 1, 0, unity, 441, run);
    detector.run (run.scaled, 2, c, run.envelope);
    EXPECT_FALSE (std::isfinite (run.envelope[1]));
    EXPECT_EQ (detector.envelope, 0.0);

    float quietSamples[2] = { 0.05f, -0.05f };
    float* const quietChannel[] = { quietSamples };
    delay.run (quietChannel, 1, 0, unity, 441, run);
    detector.run (run.scaled, 2, c, run.envelope);
    EXPECT_GT (run.envelope[1], 0.0);
    EXPECT_TRUE (std::isfinite (detector.envelope));
}

TEST (EngineBlocks, FiniteInputNeverGivesANonFiniteOutput)
{
    constexpr auto big = std::numeric_limits<float>::max();
    const std::pair<const char*, std::function<float (int, int)>> extremes[] = {
        { "positive burst", [] (int, int)
          { return big; } },
        { "negative burst", [] (int, int)
          { return -big; } },
        { "alternating", [] (int, int i)
          { return i % 2 == 0 ? big : -big; } },
        { "channels opposed", [] (int channel, int)
          { return channel == 0 ? big : -big; } },
        { "sparse spikes", [] (int, int i)
          { return i % 97 == 0 ? -big : 0.01f; } },
    };

    for (const auto& [name, extreme] : extremes)
    {
        SCOPED_TRACE (name);
        auto processor = makePrepared();
        setParameter (processor->apvts, "sensitivity", 10.0f);
        const auto music = programMaterial (20000);
        auto audio = makeSignal (2, 24096, [&] (int channel, int i)
                                 { return i < 4096 ? extreme (channel, i) : music.getSample (channel, i - 4096); });
        processInBlocks (*processor, audio, 512);

        int firstBad = -1;
        EXPECT_TRUE (allFinite (audio, firstBad)) << "first non-finite sample " << firstBad;
        EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);
        EXPECT_TRUE (std::isfinite (processor->outputLevelDb.load()));
    }
}

TEST (EngineBlocks, NonFiniteParameterValuesAreIgnoredUntilTheyAreFiniteAgain)
{
    const std::pair<const char*, float> changes[] = {
        { "lookahead", 6.5f }, { "sensitivity", 9.0f }, { "inputGain", -9.5f }, { "outputVolume", -7.0f }
    };
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    const auto input = programMaterial (12288);

    for (const auto& [id, finiteValue] : changes)
    {
        for (const auto poison : poisons)
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (poison));

            // The raw value is poisoned for the middle third, then set to a finite value; the
            // reference never sees the poison.
            auto poisoned = makePrepared();
            auto reference = makePrepared();
            auto poisonedAudio = input;
            auto referenceAudio = input;
            auto run = [] (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int start)
            {
                juce::MidiBuffer midi;
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 4096);
                processor.processBlock (block, midi);
            };

            run (*poisoned, poisonedAudio, 0);
            run (*reference, referenceAudio, 0);

            auto* raw = poisoned->apvts.getRawParameterValue (id);
            const auto before = raw->load();
            raw->store (poison);
            run (*poisoned, poisonedAudio, 4096);
            run (*reference, referenceAudio, 4096);
            raw->store (before);

            setParameter (poisoned->apvts, id, finiteValue);
            setParameter (reference->apvts, id, finiteValue);
            run (*poisoned, poisonedAudio, 8192);
            run (*reference, referenceAudio, 8192);

            EXPECT_TRUE (identical (poisonedAudio, referenceAudio));
            EXPECT_EQ (poisoned->boostDb.load(), reference->boostDb.load());
            EXPECT_EQ (poisoned->inputLevelDb.load(), reference->inputLevelDb.load());
            EXPECT_EQ (poisoned->outputLevelDb.load(), reference->outputLevelDb.load());
        }
    }
}

TEST (EngineBlocks, ProcessingBeforePrepareLeavesTheAudioAlone)
{
    VolmiraProcessor processor;
    const auto input = programMaterial (1024);
    auto audio = input;
    processInBlocks (processor, audio, 256);
    EXPECT_TRUE (identical (audio, input));

    processor.prepareToPlay (rate44k, 256);
    processInBlocks (processor, audio, 256);
    EXPECT_FALSE (identical (audio, input));
}

TEST (EngineBlocks, ProcessingAllocatesNothing)
{
    auto processor = makePrepared();
    auto audio = programMaterial (4096);
    juce::MidiBuffer midi;

    AllocationCounter allocations;

    for (const auto blockSize : { 1, 64, 512, 4096 })
    {
        // Parameter changes between blocks take the coefficient path as well.
        processor->apvts.getParameter ("sensitivity")->setValue ((float) blockSize / 4096.0f);
        processor->apvts.getParameter ("lookahead")->setValue ((float) blockSize / 8192.0f);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, blockSize);
        processor->processBlock (block, midi);
    }

    EXPECT_EQ (allocations.count(), 0);

    // The counter does see allocations, through new as well as through JUCE's heap blocks; the
    // empty asm keeps the compiler from leaving out allocations whose memory nobody reads.
    std::vector<float> vector (16);
    juce::HeapBlock<float> heapBlock (16);
    asm volatile(""
                 :
                 : "r"(vector.data()), "r"(heapBlock.get())
                 : "memory");
    EXPECT_EQ (allocations.count(), 2);
}

//==============================================================================
namespace
{
/** The largest second difference of a channel from sample from (at least 1) to the end: the
    click detector of the automation tests. */
float largestSecondDifference (const juce::AudioBuffer<float>& audio, int channel, int from)
{
    auto largest = 0.0f;

    for (int i = from; i + 1 < audio.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (audio.getSample (channel, i + 1) - 2.0f * audio.getSample (channel, i) + audio.getSample (channel, i - 1)));

    return largest;
}
} // namespace

TEST (EngineAutomation, JumpsFromOneEndOfARangeToTheOtherGlideWithoutAClick)
{
    // A steady 1 kHz tone x of amplitude A, period P = 44.1 samples, scaled by a gain g has the
    // largest second difference 4 g A sin^2 (pi / P) = 0.0203 g A. A gain that moves linearly
    // from g0 to g1 across a block of n = 512 samples adds at most |g1 - g0| / n x A
    // (1 + 2 sin (2 pi / P)) at the corners of the ramp and along it: for the widest jump, the
    // output volume's 36 dB, 12 % of the louder steady value (the input gain 11 %, the make-up
    // gain that sensitivity moves 5 %). A look-ahead jump from 10 to 5 ms moves the tone by 221
    // samples, five periods and 0.071 rad; the 10 ms crossfade between the two reads dips by
    // less than 0.1 %. Stepping instead adds |g1 - g0| A |sin phi| for a gain and
    // 0.071 A |cos phi| for the look-ahead, where phi is the tone's phase at the jump: up to
    // 3.5 times the steady value for the look-ahead and much more for the gains. The jumps come
    // every 7 blocks, about a quarter of a period apart in phase, so that some land near the
    // largest step. A limit of 1.25 times the louder steady value passes every glide and fails
    // every step.
    constexpr auto limit = 1.25f;

    // -54 dBFS: the detector stays under -50 dB at any input gain, so the compressor raises
    // nothing and only the parameter under test moves the output.
    constexpr float amplitude = 0.002f;
    constexpr int blockSize = 512, settleBlocks = 172, blocksBetweenJumps = 7, jumps = 8;
    constexpr int numBlocks = settleBlocks + jumps * blocksBetweenJumps;
    const auto tone = makeSignal (2, numBlocks * blockSize, [] (int, int i)
                                  { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate44k); });

    struct Range
    {
        const char* id;
        float low, high;
    };
    const Range ranges[] = {
        { "inputGain", -18.0f, 0.0f },
        { "outputVolume", -24.0f, 12.0f },
        { "sensitivity", 1.0f, 10.0f },
        { "lookahead", 5.0f, 10.0f },
    };

    auto render = [&] (const char* id, const std::function<float (int)>& valueInBlock)
    {
        VolmiraProcessor processor;
        setParameter (processor.apvts, id, valueInBlock (0));
        processor.prepareToPlay (rate44k, blockSize);
        auto audio = tone;
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            setParameter (processor.apvts, id, valueInBlock (block));
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            processor.processBlock (view, midi);
        }

        return audio;
    };

    for (const auto& range : ranges)
    {
        SCOPED_TRACE (range.id);
        const auto jumping = render (range.id, [&] (int block)
                                     { return block < settleBlocks || ((block - settleBlocks) / blocksBetweenJumps) % 2 == 1 ? range.low : range.high; });
        const auto heldLow = render (range.id, [&] (int)
                                     { return range.low; });
        const auto heldHigh = render (range.id, [&] (int)
                                      { return range.high; });

        // From the block before the first jump on; the tone has settled there.
        const auto from = (settleBlocks - 1) * blockSize;
        const auto steady = std::max (largestSecondDifference (heldLow, 0, from), largestSecondDifference (heldHigh, 0, from));
        ASSERT_GT (steady, 0.0f);
        EXPECT_LT (largestSecondDifference (jumping, 0, from), limit * steady) << "steady " << steady;
    }
}

TEST (EngineAutomation, AGainRampsAcrossTheBlockInWhichItChanges)
{
    // Sample k of a block of n after the change gets g0 + (g1 - g0) k / n, the next block g1;
    // a block of one sample still holds g0 for its only sample.
    const auto g0 = std::pow (10.0f, -24.0f / 20.0f), g1 = std::pow (10.0f, 12.0f / 20.0f);
    const auto input = makeSignal (2, 4096, [] (int, int i)
                                   { return 0.1f + 0.05f * (float) std::sin (i * 0.05); });

    for (const auto blockSize : { 1, 7, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));

        // One processor holds 0 dB throughout, the other jumps from -24 to +12 dB: their ratio
        // is the gain of the volume stage. The first 1024 samples fill the delay line.
        auto render = [&] (float volumeBefore, float volumeAfter)
        {
            auto processor = makePrepared();
            setParameter (processor->apvts, "outputVolume", volumeBefore);
            auto audio = input;
            juce::AudioBuffer<float> settle (audio.getArrayOfWritePointers(), 2, 0, 1024);
            processInBlocks (*processor, settle, 256);
            setParameter (processor->apvts, "outputVolume", volumeAfter);
            juce::AudioBuffer<float> afterJump (audio.getArrayOfWritePointers(), 2, 1024, 2 * blockSize);
            processInBlocks (*processor, afterJump, blockSize);
            return audio;
        };

        const auto unity = render (0.0f, 0.0f);
        const auto jumping = render (-24.0f, 12.0f);

        for (int k = 0; k < 2 * blockSize; ++k)
        {
            const auto expectedGain = k < blockSize ? g0 + (g1 - g0) * (float) k / (float) blockSize : g1;
            ASSERT_NEAR (jumping.getSample (0, 1024 + k) / unity.getSample (0, 1024 + k), expectedGain, 1e-5f * g1) << "sample " << k;
        }
    }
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

TEST (EngineBypass, BypassedOutputIsTheDryInputDelayedByTheLatency)
{
    auto processor = makePrepared();
    // Neither gain may reach the bypassed audio.
    setParameter (processor->apvts, "inputGain", -6.0f);
    setParameter (processor->apvts, "outputVolume", 6.0f);
    const auto latency = processor->getLatencySamples();
    auto audio = makeSignal (2, 4096, [] (int channel, int i)
                             { return i == 2000 ? 0.75f - 0.5f * (float) channel : 0.0f; });
    processWithBypass (*processor, audio, 256, [] (int)
                       { return true; });

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (channel, i), i == 2000 + latency ? 0.75f - 0.5f * (float) channel : 0.0f)
                << "channel " << channel << ", sample " << i;
}

TEST (EngineBypass, TogglingCrossfadesOverTenMillisecondsWithoutAJump)
{
    auto processor = makePrepared();
    // Processed and dry audio differ by about 0.47 here, a loud click if switched at once.
    setParameter (processor->apvts, "outputVolume", -24.0f);
    const auto latency = processor->getLatencySamples();
    const auto input = makeSignal (2, 44100, [] (int, int i)
                                   { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * i / rate44k); });
    auto audio = input;
    constexpr int blockSize = 128;
    const auto bypassedAt = [] (int block)
    { return (block / 40) % 2 == 1; }; // toggles every 5120 samples
    processWithBypass (*processor, audio, blockSize, bypassedAt);

    auto largestStep = 0.0f;

    for (int i = 1; i < audio.getNumSamples(); ++i)
        largestStep = std::max (largestStep, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));

    const auto sineSlope = 0.5f * juce::MathConstants<float>::twoPi * 50.0f / (float) rate44k;
    EXPECT_LT (largestStep, sineSlope + 0.47f / (float) fadeSamples44k + 0.001f);

    // Bypass begins at sample 5120: the output is the delayed input once the fade is over, and
    // only then.
    const auto dryAt = [&] (int i)
    { return input.getSample (0, i - latency); };
    EXPECT_NE (audio.getSample (0, 5120 + fadeSamples44k / 2), dryAt (5120 + fadeSamples44k / 2));

    for (int i = 5120 + fadeSamples44k; i < 10240; ++i)
        ASSERT_EQ (audio.getSample (0, i), dryAt (i)) << i;
}

TEST (EngineBypass, LeavingBypassCarriesOnFromTheRunningDetector)
{
    const auto input = programMaterial ((int) rate44k * 3);
    auto neverBypassed = input;
    auto bypassedFirst = input;
    auto reference = makePrepared();
    auto processor = makePrepared();
    processWithBypass (*reference, neverBypassed, 512, [] (int)
                       { return false; });
    processWithBypass (*processor, bypassedFirst, 512, [] (int block)
                       { return block < 172; }); // about 2 s

    const auto fadeEnd = 172 * 512 + fadeSamples44k;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = fadeEnd; i < input.getNumSamples(); ++i)
            ASSERT_EQ (bypassedFirst.getSample (channel, i), neverBypassed.getSample (channel, i)) << i;

    EXPECT_EQ (processor->boostDb.load(), reference->boostDb.load());
}
