// Gains that glide over 10 ms from the sample of their change, at any block size, and parameter
// jumps from one end of a range to the other without a click.

#include "EngineTestSupport.h"
#include "engine/OVGainGlide.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineGainGlide, TakesTheFirstValueAtOnceAndGlidesToEachNewOneHoweverTheBlocksFall)
{
    // At 400 Hz, 10 ms is four samples.
    OVGainGlide glide;
    glide.prepare (400.0);

    // Nothing has been heard yet: no glide from the old value.
    const auto first = glide.towards (0.5, 4);
    EXPECT_TRUE (first.isSteady());
    EXPECT_EQ (first[0], 0.5);

    // Sample k of the glide gets from + (to - from) k / 4, across blocks of 3, then stands at to.
    const auto head = glide.towards (1.5, 3);
    const auto tail = glide.towards (1.5, 3);
    const double rising[] = { 0.5, 0.75, 1.0, 1.25 };

    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ (head[k], rising[k]) << k;

    EXPECT_DOUBLE_EQ (head.forRunAt (1)[1], 1.0);
    EXPECT_DOUBLE_EQ (tail[0], 1.25);
    EXPECT_EQ (tail[1], 1.5);
    EXPECT_EQ (tail[2], 1.5);
    EXPECT_TRUE (glide.towards (1.5, 1).isSteady());

    // A new value during a glide starts from where the gain is: halfway to 2.5, at 2.
    glide.towards (2.5, 2);
    const auto turned = glide.towards (1.0, 5);
    const double falling[] = { 2.0, 1.75, 1.5, 1.25, 1.0 };

    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ (turned[k], falling[k]) << k;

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
    // from g0 to g1 over its glide of n = 441 samples (10 ms) adds at most |g1 - g0| / n x A
    // (1 + 2 sin (2 pi / P)) at the corners of the glide and along it: for the widest jump, the
    // output volume's 36 dB, 14 % of the louder steady value (the input gain 13 %, the make-up
    // gain that sensitivity moves 6 %). A look-ahead jump from 10 to 5 ms moves the tone by 221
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

TEST (EngineAutomation, AGainGlidesOverTenMillisecondsFromTheSampleOfItsChange)
{
    // Sample k of the glide gets g0 + (g1 - g0) k / 441, in blocks of any size; a block of one
    // sample still holds g0 for its only sample.
    const auto g0 = std::pow (10.0f, -24.0f / 20.0f), g1 = std::pow (10.0f, 12.0f / 20.0f);
    constexpr int change = 1024, length = 2048;
    const auto input = makeSignal (2, length, [] (int, int i)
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
            juce::AudioBuffer<float> settle (audio.getArrayOfWritePointers(), 2, 0, change);
            processInBlocks (*processor, settle, 256);
            setParameter (processor->apvts, "outputVolume", volumeAfter);
            juce::AudioBuffer<float> afterJump (audio.getArrayOfWritePointers(), 2, change, length - change);
            processInBlocks (*processor, afterJump, blockSize);
            return audio;
        };

        const auto unity = render (0.0f, 0.0f);
        const auto jumping = render (-24.0f, 12.0f);

        for (int k = 0; k < length - change; ++k)
        {
            const auto expectedGain = g0 + (g1 - g0) * (float) std::min (k, fadeSamples44k) / (float) fadeSamples44k;
            ASSERT_NEAR (jumping.getSample (0, change + k) / unity.getSample (0, change + k), expectedGain, 1e-5f * g1) << "sample " << k;
        }
    }
}

namespace
{
struct GlideRow
{
    const char* id;
    float before, after;
};

void PrintTo (const GlideRow& row, std::ostream* out)
{
    *out << row.id << " from " << row.before << " to " << row.after;
}

class EngineAutomationBlocks : public testing::TestWithParam<GlideRow>
{
};
} // namespace

TEST_P (EngineAutomationBlocks, AChangeSoundsTheSameInBlocksOfAnySize)
{
    // A -20 dBFS 1 kHz tone; the parameter jumps from one end of its range to the other at
    // sample 4096, where a block starts at every size. The glide, over 10 ms from that sample,
    // does not depend on where the blocks fall.
    const auto& row = GetParam();
    constexpr int change = 4096, length = 8192;
    const auto tone = makeSignal (2, length, [] (int, int i)
                                  { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate44k); });

    const auto render = [&] (int blockSize, float after)
    {
        auto audio = tone;
        processWithChanges (*makePrepared(), audio, blockSize, { { 0, row.id, row.before }, { change, row.id, after } });
        return audio;
    };

    const auto inBlocksOf512 = render (512, row.after);
    EXPECT_GT (largestDifference (inBlocksOf512, render (512, row.before)), 0.01f) << "the change is heard";

    for (const auto blockSize : { 1, 8, 32 })
        EXPECT_LE (largestDifference (render (blockSize, row.after), inBlocksOf512), 1e-6f) << "blocks of " << blockSize;
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineAutomationBlocks, testing::Values (GlideRow { "inputGain", -18.0f, 0.0f }, GlideRow { "outputVolume", -24.0f, 12.0f }, GlideRow { "sensitivity", 1.0f, 10.0f }), [] (const testing::TestParamInfo<GlideRow>& parameter)
                          { return std::string (parameter.param.id); });
