// The soft clipper x / (|x| + 1) on its own, and in the chain: what comes out above the threshold
// and how loud the output can get.

#include "EngineTestSupport.h"
#include "engine/OVSoftClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineSoftClipper, FollowsItsCurve)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto largest = std::numeric_limits<float>::max();
    const std::pair<float, float> rows[] = {
        { 0.0f, 0.0f },
        { 1e-6f, 1e-6f / (1e-6f + 1.0f) },
        { 0.25f, 0.2f },
        { 1.0f, 0.5f },
        { 3.0f, 0.75f },
        { 99.0f, 0.99f },
        { largest, 1.0f },
        { inf, 1.0f },
    };

    for (const auto& [x, expected] : rows)
    {
        SCOPED_TRACE (x);
        EXPECT_FLOAT_EQ (OVSoftClipper::clip (x), expected);
        EXPECT_FLOAT_EQ (OVSoftClipper::clip (-x), -expected);
    }
}

TEST (EngineSoftClipper, StaysUnderFullScaleAndNeverTurnsBack)
{
    // Rising through every order of magnitude a float has, the output never exceeds 1 nor the
    // input. Up to a million it rises with the input and stays under 1; above 2^24, where x + 1
    // rounds to a neighbour of x, it settles on 1 or the float just under it.
    auto previous = 0.0f;

    for (auto x = 1e-30f; x < 1e30f; x *= 1.5f)
    {
        const auto y = OVSoftClipper::clip (x);
        ASSERT_LE (y, 1.0f) << x;
        ASSERT_LE (y, x) << x;

        if (x < 1e6f)
        {
            ASSERT_GE (y, previous) << x;
            ASSERT_LT (y, 1.0f) << x;
        }
        else
        {
            ASSERT_GE (y, 0.9999990f) << x;
        }

        previous = y;
    }
}

TEST (EngineSoftClipper, AppliesMakeupTimesBoostRoundedToSingleThenClips)
{
    OVStereoRun delayed;
    constexpr int count = 4;
    const double boostGain[count] = { 1.0, 2.0, 0.5, 3.0 };
    const auto makeup = OVGainRamp::steadyAt (1.5);

    for (int i = 0; i < count; ++i)
    {
        delayed.left[i] = 0.1f * (float) (i + 1);
        delayed.right[i] = -0.3f * (float) (i + 1);
    }

    float left[count], right[count];
    OVSoftClipper::applyGainAndClip (delayed, boostGain, count, makeup, left, right);

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (i);
        const auto gain = (float) (1.5 * boostGain[i]);
        const auto vL = delayed.left[i] * gain, vR = delayed.right[i] * gain;
        EXPECT_EQ (left[i], vL / (std::abs (vL) + 1.0f));
        EXPECT_EQ (right[i], vR / (std::abs (vR) + 1.0f));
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
    auto softClip = [] (float x)
    { return x / (std::abs (x) + 1.0f); };

    for (int i = audio.getNumSamples() - 1000; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_NEAR (audio.getSample (channel, i), softClip (input.getSample (channel, i - latency) * makeup), 1e-6f);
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
