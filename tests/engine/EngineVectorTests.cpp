// The engine evaluates its logarithms and powers over runs of samples with the C library's vector
// math, on the widest instruction set the processor has. These tests hold the vector functions
// to the scalar C library on every instruction set that this machine runs, and each processor to
// its own set; the chain on each set against the scalar algorithm is in EngineChainTests.

#include "EngineMaterials.h"
#include "TestHelpers.h"
#include "engine/vector/OVVectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

namespace
{
// The values are set before the processor is prepared, so no parameter changes while a test is
// playing audio.
std::unique_ptr<VolmiraProcessor> makeProcessor (const Material& material, int blockSize, InstructionSet set)
{
    auto processor = std::make_unique<VolmiraProcessor> (set);
    setValues (*processor, material.values);
    processor->prepareToPlay (material.sampleRate, blockSize);
    return processor;
}

// The result refers to the samples of the given buffer and owns none, so processing it writes
// straight into that buffer, which must outlive it. The last block may be short: 220500 samples in
// blocks of 512 end with one of 340.
juce::AudioBuffer<float> blockOf (juce::AudioBuffer<float>& audio, int start, int blockSize)
{
    return { audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start) };
}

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

    // The three lists are walked with the same index, so they must keep the same length of seven.
    const double doubles[] = { 1e-7, 3.3e-5, 0.0123, 0.5, 1.0, 1.7, 1234.5 };
    const double exponents[] = { -7.0, -0.3, 0.0, 1e-300, 0.0137, 0.42, 1.5 };
    const float floats[] = { 1.1e-7f, 2.5e-4f, 0.031f, 0.5f, 0.99f, 1.0f, 3.98f };

    // A 512-bit vector holds 8 doubles or 16 floats, so 40 elements are five vectors of doubles or
    // two and a half of floats. Every possible remainder after the full vectors occurs on the way.
    for (int length = 1; length <= 40; ++length)
    {
        for (int position = 0; position < length; ++position)
        {
            SCOPED_TRACE ("position " + std::to_string (position) + " of " + std::to_string (length));

            for (int k = 0; k < 7; ++k)
            {
                // The neighbours hold 0.25, an ordinary input for all three functions, so only the
                // value under test varies.
                std::vector<double> logs ((size_t) length, 0.25), powers ((size_t) length, 0.25);
                std::vector<float> floatLogs ((size_t) length, 0.25f);
                logs[(size_t) position] = doubles[k];
                powers[(size_t) position] = exponents[k];
                floatLogs[(size_t) position] = floats[k];

                // Input and output are the same array here, so working in place is covered too.
                vectorMath.log10 (logs.data(), logs.data(), length);
                vectorMath.exp10 (powers.data(), powers.data(), length);
                vectorMath.log10 (floatLogs.data(), floatLogs.data(), length);

                double firstLog = 0.0, firstPower = 0.0;
                float firstFloatLog = 0.0f;
                // The same value on its own, with a separate output, gives the result that every
                // position must repeat exactly.
                vectorMath.log10 (&doubles[k], &firstLog, 1);
                vectorMath.exp10 (&exponents[k], &firstPower, 1);
                vectorMath.log10 (&floats[k], &firstFloatLog, 1);

                ASSERT_EQ (logs[(size_t) position], firstLog);
                ASSERT_EQ (powers[(size_t) position], firstPower);
                ASSERT_EQ (floatLogs[(size_t) position], firstFloatLog);

                // 9e-16 is about four times the spacing of doubles at 1. The tolerance grows with
                // the result but does not shrink below that of 1, because the logarithm of 1 is 0
                // and would leave no room at all.
                ASSERT_NEAR (firstLog, std::log10 (doubles[k]), 9e-16 * std::max (1.0, std::abs (firstLog))) << doubles[k];
                // A power of ten is positive here, so the tolerance can be purely relative, even
                // for 1e-7.
                ASSERT_NEAR (firstPower, std::pow (10.0, exponents[k]), 9e-16 * firstPower) << exponents[k];
                // 5e-7 is likewise about four times the spacing of floats at 1.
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
        // This relies on the enumeration being ordered by width. If avx2 is the widest, then sse2
        // and avx2 must be runnable, and asking for avx512 must give avx2.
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
    // Static, so that the take below can refer to it.
    static const auto& material = materials()[0];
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
            readings.insert (readings.end(), { processor->inputLevelDb.load(), processor->boostDb.load(), processor->outputLevelDb.load() });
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
