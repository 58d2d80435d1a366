// The three meter readings: peak holds that decay by x 0.9999 a sample down to the -96 dB floor,
// and the boost without make-up, never below 0 dB.

#include "EngineMaterials.h"
#include "EngineTestSupport.h"
#include "engine/OVMeterReadings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using namespace engine_testing;

TEST (EngineMeterReadings, PeaksHoldDecayAndReachTheFloor)
{
    const OVVectorMath vectorMath;
    OVMeterReadings meters;
    meters.reset();

    OVStereoRun scaled {};
    scaled.left[0] = 0.5f;
    scaled.right[0] = -0.75f;
    const double boostDb[OVStereoRun::capacity] = { 3.0, -2.0 };
    const float left[OVStereoRun::capacity] = { -0.25f };
    const float right[OVStereoRun::capacity] = { 0.125f };
    float inputDb[OVStereoRun::capacity], boostReadingDb[OVStereoRun::capacity], outputDb[OVStereoRun::capacity];

    meters.measure (scaled, boostDb, left, right, 2, vectorMath, inputDb, boostReadingDb, outputDb);

    // The louder channel, then one step of the decay.
    EXPECT_NEAR (inputDb[0], 20.0 * std::log10 (0.75), 1e-5);
    EXPECT_NEAR (inputDb[1], 20.0 * std::log10 (0.75 * 0.9999), 1e-5);
    EXPECT_NEAR (outputDb[0], 20.0 * std::log10 (0.25), 1e-5);
    EXPECT_EQ (meters.inputPeak, 0.75f * 0.9999f);
    EXPECT_EQ (boostReadingDb[0], 3.0f);
    EXPECT_EQ (boostReadingDb[1], 0.0f);

    // Silence: the peaks fall under 1e-7 and the readings sit on the floor.
    OVStereoRun silence {};
    const float quiet[OVStereoRun::capacity] = {};
    const double noBoost[OVStereoRun::capacity] = {};

    for (int run = 0; run < 3000 && meters.inputPeak > 1e-7f; ++run)
        meters.measure (silence, noBoost, quiet, quiet, OVStereoRun::capacity, vectorMath, inputDb, boostReadingDb, outputDb);

    EXPECT_EQ (inputDb[OVStereoRun::capacity - 1], OVMeterReadings::floorDb);
    EXPECT_EQ (outputDb[OVStereoRun::capacity - 1], OVMeterReadings::floorDb);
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

TEST (EngineSilence, MetersFallToTheFloorAfterMusic)
{
    constexpr double rate = 48000.0;
    auto processor = makePrepared (rate);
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
