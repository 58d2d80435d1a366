// The gain curve on its own, against its definition: below the threshold a boost of (1 - 1 / ratio)
// times the distance, eased in over the 6 dB knee and faded out between -30 and -50 dB; and the
// chain settling on it.

#include "EngineTestSupport.h"
#include "engine/OVGainCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

namespace
{
double targetFor (double levelDb, const OVEngineCoefficients& coefficients)
{
    const OVVectorMath vectorMath;
    const double envelope[1] = { std::pow (10.0, levelDb / 20.0) };
    double target[1];
    OVGainCurve::findTargetBoosts (envelope, 1, coefficients, vectorMath, target);
    return target[0];
}
} // namespace

TEST (EngineGainCurve, BoostsTheDistanceBelowTheThreshold)
{
    // Sensitivity 5: threshold -18.667 dB, ratio 3.333, slope 0.7.
    const auto c = OVEngineCoefficients::forSensitivity (5.0);
    const auto slope = 1.0 - 1.0 / c.ratio;
    ASSERT_NEAR (slope, 0.7, 1e-12);

    struct Row
    {
        double belowThresholdDb; // d
        double expectedBoostDb;
        const char* what;
    };
    const Row rows[] = {
        { -5.0, 0.0, "above the threshold" },
        { 0.0, 0.0, "at the threshold" },
        { 1.5, slope * 1.5 * 0.25 * 0.25, "in the knee: slope d (d / 6)^2" },
        { 3.0, slope * 3.0 * 0.5 * 0.5, "half way into the knee" },
        { 6.0, slope * 6.0, "the knee's end meets the line" },
        { 10.0, slope * 10.0, "on the line" },
        { c.thresholdDb + 30.0, slope * (c.thresholdDb + 30.0), "at -30 dB, the last full boost" },
        { c.thresholdDb + 40.0, 0.5 * slope * (c.thresholdDb + 40.0), "at -40 dB, weighted by one half" },
        { c.thresholdDb + 50.0, 0.0, "at -50 dB, weighted by nothing" },
        { c.thresholdDb + 70.0, 0.0, "quiet noise is not raised" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_NEAR (targetFor (c.thresholdDb - row.belowThresholdDb, c), row.expectedBoostDb, 1e-9);
    }

    // The knee is continuous at its lower end.
    EXPECT_NEAR (targetFor (c.thresholdDb - 6.0 + 1e-6, c), targetFor (c.thresholdDb - 6.0 - 1e-6, c), 1e-5);
}

TEST (EngineGainCurve, AnEnvelopeAtTheFloorAsksForNothing)
{
    const auto c = OVEngineCoefficients::forSensitivity (10.0);
    const OVVectorMath vectorMath;
    const double envelopes[] = { 0.0, 1e-7, 1e-9 };
    double targets[3];
    OVGainCurve::findTargetBoosts (envelopes, 3, c, vectorMath, targets);

    for (const auto target : targets)
        EXPECT_EQ (target, 0.0);

    EXPECT_EQ (OVGainCurve::levelDb (0.0), -140.0);
    EXPECT_NEAR (OVGainCurve::levelDb (0.1), -20.0, 1e-12);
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
