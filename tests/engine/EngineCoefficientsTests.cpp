// The sensitivity knob's mapping, and where the engine starts after prepare.

#include "EngineTestSupport.h"
#include "engine/OVEngineCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineCoefficients, SensitivitySetsThresholdRatioAndMakeup)
{
    struct Row
    {
        float sensitivity;
        double thresholdDb, ratio, makeupDb;
    };
    const Row rows[] = {
        { 1.0f, -24.0, 2.0, 1.0 },
        { 2.0f, -22.6667, 2.3333, 1.5556 },
        { 5.0f, -18.6667, 3.3333, 3.2222 },
        { 8.0f, -14.6667, 4.3333, 4.8889 },
        { 10.0f, -12.0, 5.0, 6.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sensitivity);
        const auto c = OVEngineCoefficients::forSensitivity (row.sensitivity);

        EXPECT_NEAR (c.thresholdDb, row.thresholdDb, 1e-4);
        EXPECT_NEAR (c.ratio, row.ratio, 1e-4);
        EXPECT_NEAR (20.0 * std::log10 (c.makeupGain), row.makeupDb, 1e-4);
    }
}

TEST (EngineCoefficients, FollowTheSampleRate)
{
    for (const auto& [rate, latency] : { std::pair { rate44k, 441 }, std::pair { rate48k, 480 } })
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (makePrepared (rate)->getLatencySamples(), latency);

        EngineRig rig (rate, { 10.0f, 5.0f, 0.0f, 0.0f });
        EXPECT_EQ (rig.engine.latencySamples(), latency);
    }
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

    // The engine starts from the sensitivity it last took, before the processor hands it the
    // parameter's: 12 dB under -12 dB at sensitivity 10 asks for 12 x 0.8 dB.
    EngineRig rig (rate44k, { 10.0f, 5.0f, 0.0f, 0.0f });
    EXPECT_NEAR (rig.engine.envelope(), std::pow (10.0, (-18.6667 - 12.0) / 20.0), 1e-5);
    EXPECT_NEAR (rig.engine.boostNowDb(), 8.4, 1e-3);
    rig.engine.setSensitivity (10.0);
    rig.engine.prepare (rate44k, 2);
    EXPECT_NEAR (rig.engine.boostNowDb(), 9.6, 1e-3);
}
