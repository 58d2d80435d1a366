// The boost's smoothing on its own: the attack and the three releases against their time
// constants, and the release chosen by how far the boost has to fall.

#include "EngineTestSupport.h"
#include "engine/OVBoostSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine_testing;

namespace
{
struct Smoothed
{
    double boostDb, boostGain;
};

/** One step of the smoother towards target. */
Smoothed step (OVBoostSmoother& smoother, double target, const OVVectorMath& vectorMath)
{
    const double targets[1] = { target };
    double boostDb[1], boostGain[1];
    smoother.run (targets, 1, vectorMath, boostDb, boostGain);
    return { boostDb[0], boostGain[0] };
}

OVBoostSmoother preparedSmoother (double sampleRate, double startBoostDb)
{
    OVBoostSmoother smoother;
    smoother.prepare (sampleRate);
    smoother.reset (startBoostDb);
    return smoother;
}
} // namespace

TEST (EngineBoostSmoother, CoefficientsFollowTheSampleRate)
{
    auto timeConstantMs = [] (double coefficient, double rate)
    { return -1000.0 / (rate * std::log (coefficient)); };

    for (const auto rate : { rate44k, rate48k, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto smoother = preparedSmoother (rate, 0.0);
        EXPECT_NEAR (timeConstantMs (smoother.attack.coeff, rate), 40.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (smoother.release.coeff, rate), 350.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (smoother.midRelease.coeff, rate), 150.0, 1e-9);
        EXPECT_NEAR (timeConstantMs (smoother.fastRelease.coeff, rate), 30.0, 1e-9);
    }
}

TEST (EngineBoostSmoother, RisesWithTheAttackTimeConstant)
{
    // Towards a steady target from 0 dB: 1 - 1/e of the way after 40 ms, 1 - 1/e^2 after 80.
    const OVVectorMath vectorMath;
    constexpr double target = 9.0;

    for (const auto rate : { rate44k, rate48k })
    {
        SCOPED_TRACE (rate);
        auto smoother = preparedSmoother (rate, 0.0);
        const auto attackSamples = (int) std::lround (0.04 * rate);
        Smoothed now {};

        for (int n = 1; n <= 2 * attackSamples; ++n)
        {
            now = step (smoother, target, vectorMath);

            if (n == attackSamples)
            {
                EXPECT_NEAR (now.boostDb / target, 1.0 - std::exp (-1.0), 1e-9);
            }
        }

        EXPECT_NEAR (now.boostDb / target, 1.0 - std::exp (-2.0), 1e-9);
        EXPECT_NEAR (now.boostGain, std::pow (10.0, now.boostDb / 20.0), 1e-12);
        EXPECT_EQ (smoother.currentBoostDb, now.boostDb);
    }
}

TEST (EngineBoostSmoother, FallsThroughTheThreeReleasesInTheirTimes)
{
    // From 24 dB towards 0: above 15 dB the 30 ms release, from there to 6 dB the 150 ms one,
    // below it the 350 ms one. A one-pole release from b0 reaches b1 after tau ln (b0 / b1).
    const OVVectorMath vectorMath;
    auto smoother = preparedSmoother (rate44k, 24.0);
    int fastSteps = 0, midSteps = 0, slowSteps = 0;

    while (smoother.currentBoostDb > 1.0)
    {
        const auto before = smoother.currentBoostDb;
        (before > 15.0 ? fastSteps : (before > 6.0 ? midSteps : slowSteps))++;
        step (smoother, 0.0, vectorMath);
        ASSERT_LT (smoother.currentBoostDb, before);
    }

    EXPECT_NEAR (fastSteps, 0.03 * rate44k * std::log (24.0 / 15.0), 1.0);
    EXPECT_NEAR (midSteps, 0.15 * rate44k * std::log (15.0 / 6.0), 1.0);
    EXPECT_NEAR (slowSteps, 0.35 * rate44k * std::log (6.0 / 1.0), 1.0);
}

TEST (EngineStages, BoostFallsFasterTheFurtherItHasToFall)
{
    // With nothing to boost, each step keeps c of the boost, with the release constant that the
    // remaining size selects: 30 ms above 15 dB, 150 ms above 6 dB, 350 ms below.
    auto smoother = preparedSmoother (rate44k, 24.0);
    const OVVectorMath vectorMath;
    int fastSteps = 0, midSteps = 0, slowSteps = 0;

    for (int n = 0; n < (int) rate44k * 4; ++n)
    {
        const auto before = smoother.currentBoostDb;
        const auto seconds = before > 15.0 ? 0.03 : (before > 6.0 ? 0.15 : 0.35);
        (before > 15.0 ? fastSteps : (before > 6.0 ? midSteps : slowSteps))++;

        const auto now = step (smoother, 0.0, vectorMath);
        ASSERT_NEAR (smoother.currentBoostDb, onePoleCoefficient (seconds, rate44k) * before, 1e-12) << n;
        ASSERT_EQ (now.boostDb, smoother.currentBoostDb);
        ASSERT_NEAR (now.boostGain, std::pow (10.0, now.boostDb / 20.0), 1e-12);
    }

    EXPECT_GT (fastSteps, 0);
    EXPECT_GT (midSteps, 0);
    EXPECT_GT (slowSteps, (int) rate44k);
}

TEST (EngineBoostSmoother, ASmallRiseAfterAFallTakesTheAttack)
{
    // The release is chosen by how far the boost falls, the attack whenever the target is above.
    const OVVectorMath vectorMath;
    auto smoother = preparedSmoother (rate44k, 20.0);
    const auto attack = onePoleCoefficient (0.04, rate44k);

    for (const auto target : { 20.5, 30.0, 45.0 })
    {
        SCOPED_TRACE (target);
        const auto before = smoother.currentBoostDb;
        step (smoother, target, vectorMath);
        EXPECT_NEAR (smoother.currentBoostDb, attack * before + (1.0 - attack) * target, 1e-12);
    }
}
