// The whole chain: the engine against the plain scalar algorithm (ReferenceEngine) on every
// instruction set this machine runs, and against itself across block sizes; and what the
// processor around it guarantees a host, whatever the block.

#include "EngineMaterials.h"
#include "EngineTestSupport.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;
using namespace engine_testing;

namespace
{
// Runs the same audio through two chains and compares samples, meters and inner state. The
// parameterised tests drive the bare engine in an EngineRig, first against ReferenceEngine and
// then against its own run at another block size, for each instruction set and material. The later
// tests drive a processor through processBlock, with odd blocks, extreme samples and broken
// parameter values. Processing is in place: a block is a view into the caller's buffer, shortened
// at the end of the audio, so the buffer must outlive it and holds the output afterwards. Inputs
// needed again are therefore copied first.
juce::AudioBuffer<float> blockOf (juce::AudioBuffer<float>& audio, int start, int blockSize)
{
    return { audio.getArrayOfWritePointers(), audio.getNumChannels(), start, std::min (blockSize, audio.getNumSamples() - start) };
}

struct Readings
{
    float input, boost, output;
};

// Takes plain copies of the atomics one after another. They belong to the same block because the
// tests call this on the thread that has just finished processing.
Readings readingsOf (const EngineRig& rig)
{
    return { rig.inputLevelDb.load(), rig.boostDb.load(), rig.outputLevelDb.load() };
}

//==============================================================================
struct ReferenceCase
{
    InstructionSet set;
    // Points into the list that materials() returns and owns nothing, so that list has to outlive
    // the registered tests.
    const Material* material;
    int blockSize;
};

// Builds the full product: three materials on two instruction sets would give 3 x 2 x 2 = 12
// cases. Sets that this machine cannot run are listed too and skip themselves in the test, so the
// report shows what was left out.
std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;

    for (const auto set : allInstructionSets)
        for (const auto& material : materials())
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
    // Has to come before the rig is built, which asks the engine for this very set. GTEST_SKIP
    // returns from the test, so nothing below runs.
    if (! OVVectorMath::canRun (set))
        GTEST_SKIP() << "this processor cannot run " << nameOf (set);

    EngineRig rig (material->sampleRate, material->values, set);
    ReferenceEngine reference (material->sampleRate, material->values);

    // Without this check an engine that fell back to another set would pass under the wrong name.
    // The latencies must agree as well, or every later comparison would set one sample against a
    // shifted one.
    ASSERT_EQ (rig.engine.getInstructionSet(), set);
    ASSERT_EQ (rig.engine.latencySamples(), reference.latencySamples());

    auto audio = render (*material);
    auto expected = audio;
    // Gathered over the whole run and judged once at the end, so a deviation gives one failure
    // with its size instead of one for each sample.
    auto largestError = 0.0f;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        auto block = blockOf (audio, start, blockSize);
        auto expectedBlock = blockOf (expected, start, blockSize);
        rig.engine.process (block, false);
        reference.process (expectedBlock);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                largestError = std::max (largestError, std::abs (block.getSample (channel, i) - expectedBlock.getSample (channel, i)));

        const auto readings = readingsOf (rig);
        // Meters are compared after each block, so a block size of 1 checks them at every sample
        // and 512 only at the block ends. The sample named on failure is the first of the block.
        ASSERT_NEAR (readings.input, reference.inputLevelDb, 0.001f) << "sample " << start;
        ASSERT_NEAR (readings.boost, reference.boostDb, 0.001f) << "sample " << start;
        ASSERT_NEAR (readings.output, reference.outputLevelDb, 0.001f) << "sample " << start;
    }

    // One millionth of full scale, -120 dBFS: room for the rounding of vector arithmetic, but not
    // for a different gain curve.
    EXPECT_LE (largestError, 1e-6f);

    // The envelope's recurrence takes no logarithm: it is exactly the reference's.
    EXPECT_EQ (rig.engine.envelope(), reference.envelopeNow());
    // The boost gets a tolerance where the envelope gets none, yet one far tighter than the 0.001
    // dB allowed for the meters, as this is the double-precision value itself.
    EXPECT_NEAR (rig.engine.boostNowDb(), reference.boostNowDb(), 1e-9);
}

// Set, material and block size all go into the name because gtest requires each name in a suite to
// be unique.
std::string referenceCaseName (const ::testing::TestParamInfo<ReferenceCase>& info)
{
    return testNameOf (juce::String (nameOf (info.param.set)) + "_" + info.param.material->name + "_blocks_of_" + juce::String (info.param.blockSize));
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineVectorReference, ::testing::ValuesIn (referenceCases()), referenceCaseName);

//==============================================================================
struct MaterialCase
{
    // No block size here, unlike in ReferenceCase: the test loops over the sizes itself, since all
    // of them are held against one common run.
    InstructionSet set;
    const Material* material;
};

std::vector<MaterialCase> materialCases()
{
    std::vector<MaterialCase> cases;

    for (const auto set : allInstructionSets)
        for (const auto& material : materials())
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
        // The engine's inner state in double precision. A difference too small to change a float
        // sample or meter would still show here, before it could grow in later audio.
        double envelope, boostDb;
    };

    // The init-captures give the lambda ordinary variables, because C++17 does not let a lambda
    // capture structured bindings by name.
    auto run = [&material = material, set = set] (int blockSize)
    {
        // A fresh rig for each run, so that no envelope, boost or delay line carries over from the
        // size before.
        EngineRig rig (material->sampleRate, material->values, set);
        auto audio = render (*material);
        rig.processInBlocks (audio, blockSize);
        return Result { audio, readingsOf (rig), rig.engine.envelope(), rig.engine.boostNowDb() };
    };

    const auto expected = run (64);

    // Sizes chosen to split vectors differently: 7 leaves three values over after a vector of
    // four, 100 leaves four over after twelve vectors of eight, and 1 never fills a vector.
    for (const auto blockSize : { 1, 7, 100, 512, 4096 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        const auto result = run (blockSize);

        // No tolerance here, unlike against the reference: the values left over after whole
        // vectors must round exactly as those inside a vector do, or the result would depend on
        // where blocks end.
        EXPECT_TRUE (identical (result.audio, expected.audio));
        EXPECT_EQ (result.readings.input, expected.readings.input);
        EXPECT_EQ (result.readings.boost, expected.readings.boost);
        EXPECT_EQ (result.readings.output, expected.readings.output);
        EXPECT_EQ (result.envelope, expected.envelope);
        EXPECT_EQ (result.boostDb, expected.boostDb);
    }
}

std::string materialCaseName (const ::testing::TestParamInfo<MaterialCase>& info)
{
    return testNameOf (juce::String (nameOf (info.param.set)) + "_" + info.param.material->name);
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineVectorBlocks, ::testing::ValuesIn (materialCases()), materialCaseName);
} // namespace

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

    // Even this run sends eight times the prepared block size, and the 4096 below sends 64 times.
    const auto reference = render (512);

    for (const auto blockSize : { 1, 7, 64, 4096 })
        EXPECT_TRUE (identical (render (blockSize), reference)) << "block size " << blockSize;
}

TEST (EngineProcessing, SilenceStaysExactlySilentWhileTheBoostFallsAway)
{
    auto processor = makePrepared();
    juce::AudioBuffer<float> sample (2, 1);
    juce::MidiBuffer midi;

    for (int n = 0; n < (int) rate44k * 4; ++n)
    {
        // The block is processed in place, so it is cleared again before each call; otherwise the
        // last output would become the next input.
        sample.clear();
        processor->processBlock (sample, midi);
        ASSERT_EQ (sample.getSample (0, 0), 0.0f);
        ASSERT_EQ (sample.getSample (1, 0), 0.0f);
    }

    EXPECT_GE (processor->boostDb.load(), 0.0f);
    // The slowest release has a time constant of 350 ms, so 4 s are more than 11 of them. Even
    // from 6 dB, where that release takes over, the boost would be down to about 0.0001 dB.
    EXPECT_LT (processor->boostDb.load(), 0.01f);
    EXPECT_EQ (processor->inputLevelDb.load(), -96.0f);
    EXPECT_EQ (processor->outputLevelDb.load(), -96.0f);
}

TEST (EngineProcessing, InputGainActsBeforeTheMetersAndTheDetector)
{
    constexpr float gainDb = -6.0f;
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);
    const auto tone = [] (float amplitude)
    {
        return makeSignal (2, (int) rate44k * 4, [=] (int, int i)
                           { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate44k); });
    };

    struct Settled
    {
        float inputDb, boostDb;
    };
    // The audio comes in by value because processing overwrites it.
    auto settle = [] (float inputGainDb, juce::AudioBuffer<float> audio)
    {
        VolmiraProcessor processor;
        // Set before prepareToPlay, so the run starts at this gain and does not glide to it from
        // another.
        setParameter (processor.apvts, "inputGain", inputGainDb);
        processor.prepareToPlay (rate44k, 512);
        processInBlocks (processor, audio, 512);
        return Settled { processor.inputLevelDb.load(), processor.boostDb.load() };
    };

    const auto attenuated = settle (gainDb, tone (0.1f));
    const auto unchanged = settle (0.0f, tone (0.1f));
    const auto quieterTone = settle (0.0f, tone (0.1f * gain));

    EXPECT_NEAR (attenuated.inputDb, unchanged.inputDb + gainDb, 0.01);
    // Tells the order apart: a gain applied after the detector would leave the boost where the
    // unattenuated tone puts it. The next check then demands the boost of a tone scaled by hand,
    // about 0.0501 instead of 0.1.
    EXPECT_GT (attenuated.boostDb, unchanged.boostDb + 1.0f);
    EXPECT_NEAR (attenuated.boostDb, quieterTone.boostDb, 1e-4);
}

TEST (EngineProcessing, BoostStartsToFallBeforeALoudPartLeavesTheDelayLine)
{
    auto processor = makePrepared();
    const auto latency = processor->getLatencySamples();
    const auto step = (int) rate44k * 2;
    // The level rises by 20 dB at 2 s, and the audio ends just as the first loud sample is due out
    // of the delay line.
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
    // There must be a clear boost to fall from, and its ripple must stay under 0.01 dB, or the
    // 0.05 dB threshold below could be crossed by ripple alone.
    EXPECT_GT (*settled.first, 6.0f);
    EXPECT_LT (*settled.second - *settled.first, 0.01f);

    // The detector hears the loud part as it comes in, the audio path a look-ahead later.
    auto falling = (size_t) step;
    // The size is tested first, so the loop cannot read past the end. If the boost never falls,
    // the index stops at step + latency and the check below fails.
    while (falling < boost.size() && boost[falling] > *settled.first - 0.05f)
        ++falling;

    EXPECT_LT (falling, (size_t) (step + latency));
}

TEST (EngineChannels, MonoIsProcessedAsTwoEqualChannels)
{
    const auto stereoInput = makeSignal (2, 20000, [] (int, int i)
                                         { return 0.05f * (float) std::sin (i * 0.01); });
    // The toggling pattern processes blocks 0 and 1 and bypasses 2 to 4, then repeats, so
    // one-channel audio also goes through the fades in both directions.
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

        // Compares bits, not values, so even 0.0 against -0.0 would count as a difference.
        EXPECT_EQ (std::memcmp (mono.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * (size_t) mono.getNumSamples()), 0);
    }
}

TEST (EngineBlocks, EmptyBlocksTakeParametersAndTouchNothingElse)
{
    auto processor = makePrepared (rate48k);
    auto audio = programMaterial (4096);
    processInBlocks (*processor, audio, 512);

    // make_tuple stores the loaded values, so this snapshot does not follow the meters.
    const auto meters = std::make_tuple (processor->inputLevelDb.load(), processor->boostDb.load(), processor->outputLevelDb.load());
    setParameter (processor->apvts, "lookahead", 5.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples (2, 0);
    processor->processBlock (noSamples, midi);
    // 5 ms at 48 kHz are 240 samples. The new look-ahead has to be picked up from a block that
    // holds no audio at all.
    EXPECT_TRUE (latencyReportArrives (*processor, 240)) << "latency " << processor->getLatencySamples();

    juce::AudioBuffer<float> noChannels (0, 64);
    processor->processBlock (noChannels, midi);

    EXPECT_EQ (meters, std::make_tuple (processor->inputLevelDb.load(), processor->boostDb.load(), processor->outputLevelDb.load()));
}

TEST (EngineBlocks, FiniteInputNeverGivesANonFiniteOutput)
{
    // Finite itself, but adding two of these or squaring one overflows a float to infinity.
    // Opposed channels cancel when summed instead, and spikes 97 samples apart land at changing
    // places within blocks and vectors.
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
        // Eight blocks of extremes, then ordinary music: an infinity or NaN caught in the
        // envelope, the boost or the delay line would surface in the second part.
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
    // The infinities need cases of their own because a test for NaN alone lets them through.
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
            // A new pair for each parameter and poison, so that a NaN left in one processor's
            // state cannot spoil the next case.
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
            // Written straight to the atomic that the tree hands out, past the parameter's own
            // range handling, which setParameter would go through.
            raw->store (poison);
            run (*poisoned, poisonedAudio, 4096);
            run (*reference, referenceAudio, 4096);
            // Puts the old value back so that both processors take the finite change from the same
            // starting point. As the reference kept that value throughout, equal audio in the
            // middle third means that the poison was ignored.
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
    // Shows that the first check means something: the same processor does change the same audio
    // once it is prepared.
    EXPECT_FALSE (identical (audio, input));
}

TEST (EngineBlocks, ProcessingAllocatesNothing)
{
    auto processor = makePrepared();
    EngineRig rig (rate44k, { 10.0f, 5.0f, 0.0f, 0.0f });
    auto audio = programMaterial (4096);
    juce::MidiBuffer midi;

    // Everything that may allocate is built above this line. The loop carries no trace message
    // either, since building its string could be counted.
    AllocationCounter allocations;

    for (const auto blockSize : { 1, 64, 512, 4096 })
    {
        // Parameter changes between blocks take the coefficient path as well.
        processor->apvts.getParameter ("sensitivity")->setValue ((float) blockSize / 4096.0f);
        // setValue takes the normalised 0..1 value: the look-ahead goes from 1/8192 up to 0.5, the
        // sensitivity above from 1/4096 up to 1.
        processor->apvts.getParameter ("lookahead")->setValue ((float) blockSize / 8192.0f);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, blockSize);
        processor->processBlock (block, midi);

        // The engine on its own, settings, bypass and all.
        rig.engine.setSensitivity (1.0 + (double) blockSize / 512.0);
        rig.engine.setLookaheadMs (5.0 + (double) blockSize / 1024.0);
        rig.engine.setOutputVolumeDb ((float) blockSize / -256.0f);
        // Only the block of 64 is bypassed, so the fade towards dry starts there and the block of
        // 512 turns it back.
        rig.engine.process (block, blockSize == 64);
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
    // The count has run on since the counter was made, so 2 means one for the vector and one for
    // the heap block, on top of the zero checked above.
    EXPECT_EQ (allocations.count(), 2);
}
