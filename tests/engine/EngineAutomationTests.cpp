// Gains that glide across the block in which they change, and parameter jumps from one end of a
// range to the other without a click.

#include "EngineTestSupport.h"
#include "engine/OVGainGlide.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineGainGlide, TakesTheFirstValueAtOnceAndRampsToEachNewOne)
{
    OVGainGlide glide;
    glide.reset();

    // Nothing has been heard yet: no ramp from the old value.
    const auto first = glide.towards (0.5, 4);
    EXPECT_TRUE (first.isSteady());
    EXPECT_EQ (first[0], 0.5);

    // Sample k of n gets from + (to - from) k / n; the next block starts at the new value.
    const auto rising = glide.towards (1.5, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ (rising[k], 0.5 + 0.25 * k);

    EXPECT_DOUBLE_EQ (rising.forRunAt (2)[1], 1.25);
    EXPECT_EQ (glide.towards (1.5, 7)[6], 1.5);

    glide.reset();
    EXPECT_TRUE (glide.towards (0.25, 16).isSteady());
}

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
