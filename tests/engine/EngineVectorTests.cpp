// The engine evaluates its logarithms and powers over runs of samples with the C library's vector
// math, on the widest instruction set the processor has. These tests hold every instruction set
// that this machine runs to the plain scalar algorithm (ReferenceEngine), and to itself across
// block sizes.

#include "ReferenceEngine.h"
#include "TestHelpers.h"
#include "engine/OVEngineCoefficients.h"
#include "engine/OVLookaheadDelay.h"
#include "engine/OVSideChainDetector.h"
#include "engine/vector/OVVectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;

namespace
{
using InstructionSet = OVVectorMath::InstructionSet;

const InstructionSet allInstructionSets[] = { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };

std::string nameOf (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::sse2:
            return "sse2";
        case InstructionSet::avx2:
            return "avx2";
        case InstructionSet::avx512:
            return "avx512";
        default:
            return "unknown";
    }
}

constexpr float largest = std::numeric_limits<float>::max();
constexpr ParameterValues defaults { 10.0f, 5.0f, 0.0f, 0.0f };

// Sounds the engine meets, each with the settings it is played with. Every one is stereo and
// different in its two channels.
struct Material
{
    const char* name;
    double sampleRate;
    ParameterValues values; // look-ahead, sensitivity, input gain, output volume
    int length;
    std::function<float (int channel, int i)> sample;
};

float tone (double frequency, double rate, int channel, int i)
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.5 * channel) * i / rate);
}

// Quiet, loud and medium passages with noise; the envelope crosses the threshold and the knee
// and the boost takes every release speed.
float programme (int channel, int i)
{
    static const auto noise = []
    {
        juce::Random random (7);
        std::vector<float> values (1 << 16);
        for (auto& v : values)
            v = random.nextFloat() - 0.5f;
        return values;
    }();

    const auto second = i / 44100;
    const float amplitudes[] = { 0.01f, 0.5f, 0.05f, 0.002f, 0.2f };
    const auto amplitude = amplitudes[second % 5];
    return amplitude * (0.8f * tone (220.0, 44100.0, channel, i) + 0.4f * noise[(size_t) ((i + 977 * channel) & 0xffff)]);
}

// Tone bursts of 50 ms every 400 ms, over near silence.
float bursts (int channel, int i)
{
    const auto inBurst = i % 19200 < 2400;
    return (inBurst ? 0.7f : 0.0005f) * tone (1000.0, 48000.0, channel, i);
}

const Material materials[] = {
    { "programme", 44100.0, defaults, 44100 * 5, programme },
    { "programme at sensitivity 10 with input and output gain", 48000.0, { 6.5f, 10.0f, -7.5f, 6.0f }, 48000 * 5, programme },
    { "programme at sensitivity 1, 96 kHz", 96000.0, { 5.0f, 1.0f, 0.0f, -12.0f }, 96000 * 3, programme },
    { "bursts", 48000.0, { 10.0f, 7.0f, 0.0f, 0.0f }, 48000 * 3, bursts },
    { "silence", 44100.0, defaults, 44100 * 3, [] (int, int)
      { return 0.0f; } },
    { "silence after programme", 44100.0, defaults, 44100 * 5, [] (int channel, int i)
      { return i < 44100 ? programme (channel, i) : 0.0f; } },
    { "positive burst, then programme", 44100.0, { 10.0f, 10.0f, 0.0f, 0.0f }, 44100 * 2, [] (int channel, int i)
      { return i < 4096 ? largest : programme (channel, i); } },
    { "negative burst, then programme", 44100.0, { 10.0f, 10.0f, 0.0f, 0.0f }, 44100 * 2, [] (int channel, int i)
      { return i < 4096 ? -largest : programme (channel, i); } },
    { "alternating extremes, then programme", 44100.0, { 10.0f, 10.0f, 0.0f, 0.0f }, 44100 * 2, [] (int channel, int i)
      { return i < 4096 ? (i % 2 == 0 ? largest : -largest) : programme (channel, i); } },
    { "channels opposed, then programme", 44100.0, { 10.0f, 10.0f, 0.0f, 0.0f }, 44100 * 2, [] (int channel, int i)
      { return i < 4096 ? (channel == 0 ? largest : -largest) : programme (channel, i); } },
    { "sparse spikes, then programme", 44100.0, { 10.0f, 10.0f, 0.0f, 0.0f }, 44100 * 2, [] (int channel, int i)
      { return i < 4096 ? (i % 97 == 0 ? -largest : 0.01f) : programme (channel, i); } },
    { "non-finite samples in programme", 44100.0, defaults, 44100 * 2, [] (int channel, int i)
      {
          if (i % 5003 == 17 * channel)
              return i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
          return programme (channel, i);
      } },
};

juce::AudioBuffer<float> render (const Material& material)
{
    return makeSignal (2, material.length, material.sample);
}

std::unique_ptr<VolmiraProcessor> makeProcessor (const Material& material, int blockSize, InstructionSet set)
{
    auto processor = std::make_unique<VolmiraProcessor> (set);
    setValues (*processor, material.values);
    processor->prepareToPlay (material.sampleRate, blockSize);
    return processor;
}

juce::AudioBuffer<float> blockOf (juce::AudioBuffer<float>& audio, int start, int blockSize)
{
    return { audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start) };
}

struct Readings
{
    float input, boost, output;
};

Readings readingsOf (const VolmiraProcessor& processor)
{
    return { processor.inputLevelDb.load(), processor.boostDb.load(), processor.outputLevelDb.load() };
}

//==============================================================================
struct ReferenceCase
{
    InstructionSet set;
    const Material* material;
    int blockSize;
};

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;

    for (const auto set : allInstructionSets)
        for (const auto& material : materials)
            for (const auto blockSize : { 1, 512 })
                cases.push_back ({ set, &material, blockSize });

    return cases;
}

class EngineVectorReference : public ::testing::TestWithParam<ReferenceCase>
{
};

// Blocks of one sample show every meter reading; blocks of 512 fill whole vectors.
TEST_P (EngineVectorReference, MatchesTheScalarAlgorithm)
{
    const auto& [set, material, blockSize] = GetParam();
    if (! OVVectorMath::canRun (set))
        GTEST_SKIP() << "this processor cannot run " << nameOf (set);

    auto processor = makeProcessor (*material, blockSize, set);
    ReferenceEngine reference (material->sampleRate, material->values);

    ASSERT_EQ (processor->getLatencySamples(), reference.latencySamples());

    auto audio = render (*material);
    auto expected = audio;
    juce::MidiBuffer midi;
    auto largestError = 0.0f;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        auto block = blockOf (audio, start, blockSize);
        auto expectedBlock = blockOf (expected, start, blockSize);
        processor->processBlock (block, midi);
        reference.process (expectedBlock);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                largestError = std::max (largestError, std::abs (block.getSample (channel, i) - expectedBlock.getSample (channel, i)));

        const auto readings = readingsOf (*processor);
        ASSERT_NEAR (readings.input, reference.inputLevelDb, 0.001f) << "sample " << start;
        ASSERT_NEAR (readings.boost, reference.boostDb, 0.001f) << "sample " << start;
        ASSERT_NEAR (readings.output, reference.outputLevelDb, 0.001f) << "sample " << start;
    }

    EXPECT_LE (largestError, 1e-6f);
}

std::string referenceCaseName (const ::testing::TestParamInfo<ReferenceCase>& info)
{
    auto name = juce::String (nameOf (info.param.set)) + "_" + info.param.material->name + "_blocks_of_" + juce::String (info.param.blockSize);
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ").replaceCharacter (' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineVectorReference, ::testing::ValuesIn (referenceCases()), referenceCaseName);

//==============================================================================
struct MaterialCase
{
    InstructionSet set;
    const Material* material;
};

std::vector<MaterialCase> materialCases()
{
    std::vector<MaterialCase> cases;

    for (const auto set : allInstructionSets)
        for (const auto& material : materials)
            cases.push_back ({ set, &material });

    return cases;
}

class EngineVectorBlocks : public ::testing::TestWithParam<MaterialCase>
{
};

TEST_P (EngineVectorBlocks, OutputMetersAndStateDoNotDependOnTheBlockSize)
{
    const auto& [set, material] = GetParam();
    if (! OVVectorMath::canRun (set))
        GTEST_SKIP() << "this processor cannot run " << nameOf (set);

    struct Result
    {
        juce::AudioBuffer<float> audio;
        Readings readings;
    };

    auto run = [&material = material, set = set] (int blockSize)
    {
        auto processor = makeProcessor (*material, 64, set);
        auto audio = render (*material);
        processInBlocks (*processor, audio, blockSize);
        return Result { audio, readingsOf (*processor) };
    };

    const auto expected = run (64);

    for (const auto blockSize : { 1, 7, 100, 512, 4096 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        const auto result = run (blockSize);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (result.audio.getReadPointer (channel), expected.audio.getReadPointer (channel), sizeof (float) * (size_t) material->length), 0)
                << "channel " << channel;

        EXPECT_EQ (result.readings.input, expected.readings.input);
        EXPECT_EQ (result.readings.boost, expected.readings.boost);
        EXPECT_EQ (result.readings.output, expected.readings.output);
    }
}

std::string materialCaseName (const ::testing::TestParamInfo<MaterialCase>& info)
{
    const auto name = juce::String (nameOf (info.param.set)) + "_" + info.param.material->name;
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ").replaceCharacter (' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineVectorBlocks, ::testing::ValuesIn (materialCases()), materialCaseName);

//==============================================================================
class EngineVectorMath : public ::testing::TestWithParam<InstructionSet>
{
};

// Each value is placed at every position of arrays of every length up to a few vectors: its
// result must not depend on where it sits, and must be within a few units in the last place of
// the C library's scalar function.
TEST_P (EngineVectorMath, EachResultDependsOnlyOnItsOwnInput)
{
    if (! OVVectorMath::canRun (GetParam()))
        GTEST_SKIP() << "this processor cannot run " << nameOf (GetParam());

    const OVVectorMath vectorMath (GetParam());

    const double doubles[] = { 1e-7, 3.3e-5, 0.0123, 0.5, 1.0, 1.7, 1234.5 };
    const double exponents[] = { -7.0, -0.3, 0.0, 1e-300, 0.0137, 0.42, 1.5 };
    const float floats[] = { 1.1e-7f, 2.5e-4f, 0.031f, 0.5f, 0.99f, 1.0f, 3.98f };

    for (int length = 1; length <= 40; ++length)
    {
        for (int position = 0; position < length; ++position)
        {
            SCOPED_TRACE ("position " + std::to_string (position) + " of " + std::to_string (length));

            for (int k = 0; k < 7; ++k)
            {
                std::vector<double> logs ((size_t) length, 0.25), powers ((size_t) length, 0.25);
                std::vector<float> floatLogs ((size_t) length, 0.25f);
                logs[(size_t) position] = doubles[k];
                powers[(size_t) position] = exponents[k];
                floatLogs[(size_t) position] = floats[k];

                vectorMath.log10 (logs.data(), logs.data(), length);
                vectorMath.exp10 (powers.data(), powers.data(), length);
                vectorMath.log10 (floatLogs.data(), floatLogs.data(), length);

                double firstLog = 0.0, firstPower = 0.0;
                float firstFloatLog = 0.0f;
                vectorMath.log10 (&doubles[k], &firstLog, 1);
                vectorMath.exp10 (&exponents[k], &firstPower, 1);
                vectorMath.log10 (&floats[k], &firstFloatLog, 1);

                ASSERT_EQ (logs[(size_t) position], firstLog);
                ASSERT_EQ (powers[(size_t) position], firstPower);
                ASSERT_EQ (floatLogs[(size_t) position], firstFloatLog);

                ASSERT_NEAR (firstLog, std::log10 (doubles[k]), 9e-16 * std::max (1.0, std::abs (firstLog))) << doubles[k];
                ASSERT_NEAR (firstPower, std::pow (10.0, exponents[k]), 9e-16 * firstPower) << exponents[k];
                ASSERT_NEAR (firstFloatLog, std::log10 (floats[k]), 5e-7f * std::max (1.0f, std::abs (firstFloatLog))) << floats[k];
            }
        }
    }
}

std::string instructionSetName (const ::testing::TestParamInfo<InstructionSet>& info) { return nameOf (info.param); }

INSTANTIATE_TEST_SUITE_P (Engine, EngineVectorMath, ::testing::ValuesIn (allInstructionSets), instructionSetName);
} // namespace

TEST (EngineVectorDispatch, TheWidestRunnableSetIsTheDefaultAndOnlyRunnableSetsCanBeChosen)
{
    EXPECT_EQ (OVVectorMath().getInstructionSet(), OVVectorMath::widest());
    EXPECT_TRUE (OVVectorMath::canRun (InstructionSet::sse2));

    for (const auto set : allInstructionSets)
    {
        SCOPED_TRACE (nameOf (set));
        const auto runnable = set <= OVVectorMath::widest();
        EXPECT_EQ (OVVectorMath::canRun (set), runnable);
        EXPECT_EQ (OVVectorMath (set).getInstructionSet(), runnable ? set : OVVectorMath::widest());
    }
}

// Two instances in one host, each on an instruction set of its own and processing in turns,
// each give exactly what they give alone: neither changes the other's choice.
TEST (EngineVectorDispatch, EachProcessorKeepsItsOwnInstructionSet)
{
    const auto narrowest = InstructionSet::sse2, widest = OVVectorMath::widest();
    const auto& material = materials[0];
    constexpr int blockSize = 512;

    /** One processor's audio, and its meter readings after each block. */
    struct Take
    {
        explicit Take (InstructionSet set)
            : audio (render (material)), processor (makeProcessor (material, blockSize, set)) {}

        void processBlock (int start)
        {
            auto block = blockOf (audio, start, blockSize);
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);
            const auto now = readingsOf (*processor);
            readings.insert (readings.end(), { now.input, now.boost, now.output });
        }

        bool sameAs (const Take& other) const { return identical (audio, other.audio) && readings == other.readings; }

        juce::AudioBuffer<float> audio;
        std::unique_ptr<VolmiraProcessor> processor;
        std::vector<float> readings;
    };

    const auto alone = [&] (InstructionSet set)
    {
        Take take (set);
        for (int start = 0; start < material.length; start += blockSize)
            take.processBlock (start);
        return take;
    };

    const auto narrowAlone = alone (narrowest), wideAlone = alone (widest);

    if (narrowAlone.sameAs (wideAlone))
        GTEST_SKIP() << "the instruction sets give the same results on this processor";

    Take narrow (narrowest), wide (widest);

    for (int start = 0; start < material.length; start += blockSize)
    {
        narrow.processBlock (start);
        wide.processBlock (start);
    }

    EXPECT_TRUE (narrow.sameAs (narrowAlone));
    EXPECT_TRUE (wide.sameAs (wideAlone));
}

namespace
{
OVGainRamp steadyGain (double gain)
{
    return OVGainRamp::across (gain, gain, 1);
}
} // namespace

/** The side-chain detector on its own, fed through the look-ahead delay as the processor feeds
    it, with the engine's start envelope (12 dB under the default threshold) and the material's
    settings. */
struct DetectorChain
{
    DetectorChain (double sampleRate, const ParameterValues& values)
        : coefficients (OVEngineCoefficients::compute (values[0], values[1], sampleRate, OVLookaheadDelay::length))
        , inputGain (steadyGain ((float) std::pow (10.0, values[2] / 20.0)))
    {
        const auto startThresholdDb = OVEngineCoefficients::compute (10.0, 5.0, sampleRate, OVLookaheadDelay::length).thresholdDb;
        delay.prepare (2, sampleRate);
        detector.reset (std::pow (10.0, (startThresholdDb - 12.0) / 20.0));
    }

    /** The envelope after each sample of the audio, taken in runs of the given length. */
    std::vector<double> follow (juce::AudioBuffer<float> audio, int runLength)
    {
        std::vector<double> envelopes;
        OVSampleRun run;

        for (int start = 0; start < audio.getNumSamples(); start += runLength)
        {
            run.count = std::min (runLength, audio.getNumSamples() - start);
            delay.run (audio.getArrayOfWritePointers(), 2, start, inputGain, (int) coefficients.lookaheadSamples, run);
            detector.run (run.scaled, run.count, coefficients, run.envelope);
            envelopes.insert (envelopes.end(), run.envelope, run.envelope + run.count);
        }

        return envelopes;
    }

    const OVEngineCoefficients coefficients;
    const OVGainRamp inputGain;
    OVLookaheadDelay delay;
    OVSideChainDetector detector;
};

class EngineStageDetector : public ::testing::TestWithParam<const Material*>
{
};

TEST_P (EngineStageDetector, EnvelopeIsExactlyTheScalarAlgorithms)
{
    // The envelope's recurrence takes no logarithm, so it is exactly the reference's, sample for
    // sample, in any length of run.
    const auto& material = *GetParam();
    const juce::ScopedNoDenormals noDenormals;
    const auto audio = render (material);

    ReferenceEngine reference (material.sampleRate, material.values);
    std::vector<double> expected;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        juce::AudioBuffer<float> sample (2, 1);
        sample.copyFrom (0, 0, audio, 0, i, 1);
        sample.copyFrom (1, 0, audio, 1, i, 1);
        reference.process (sample);
        expected.push_back (reference.envelopeNow());
    }

    for (const auto runLength : { 1, 37, OVSampleRun::capacity })
    {
        SCOPED_TRACE ("runs of " + std::to_string (runLength));
        DetectorChain chain (material.sampleRate, material.values);
        const auto envelopes = chain.follow (audio, runLength);

        // The gain curve sees an envelope that overflowed; the detector itself starts again
        // from silence, where the reference's state stands after that sample.
        ASSERT_EQ (envelopes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::isfinite (envelopes[i]) ? envelopes[i] : 0.0, expected[i]) << "sample " << i;

        EXPECT_EQ (chain.detector.envelope, expected.back());
        EXPECT_EQ (chain.detector.envelope, (double) (float) chain.detector.envelope);
    }
}

std::string materialName (const ::testing::TestParamInfo<const Material*>& info)
{
    return juce::String (info.param->name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").replaceCharacter (' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineStageDetector, ::testing::ValuesIn ([]
                                                                            {
    std::vector<const Material*> all;
    for (const auto& material : materials)
        all.push_back (&material);
    return all; }()),
                          materialName);

TEST (EngineSilence, TheDetectorComesToRestAtExactlyZeroAfterMusic)
{
    // Flushing denormals, as the processor does around every block, lets the envelope's decay
    // reach zero instead of stopping on the smallest denormal, where every sample would take the
    // processor's slow path.
    constexpr double rate = 48000.0;
    const juce::ScopedNoDenormals noDenormals;
    DetectorChain chain (rate, defaults);
    chain.follow (makeSignal (2, (int) rate, programme), 64);
    ASSERT_GT (chain.detector.envelope, 1e-3);

    chain.follow (makeSignal (2, 40 * (int) rate, [] (int, int)
                              { return 0.0f; }),
                  64);
    EXPECT_EQ (chain.detector.envelope, 0.0);
}

TEST (EngineSilence, MetersFallToTheFloorAfterMusic)
{
    constexpr double rate = 48000.0;
    auto processor = std::make_unique<VolmiraProcessor>();
    processor->prepareToPlay (rate, 512);
    auto music = makeSignal (2, (int) rate, programme);
    processInBlocks (*processor, music, 512);
    ASSERT_GT (processor->inputLevelDb.load(), -40.0f);

    auto silence = makeSignal (2, 40 * (int) rate, [] (int, int)
                               { return 0.0f; });
    processInBlocks (*processor, silence, 512);

    EXPECT_EQ (processor->inputLevelDb.load(), -96.0f);
    EXPECT_EQ (processor->outputLevelDb.load(), -96.0f);
    EXPECT_LT (processor->boostDb.load(), 0.01f);
}
