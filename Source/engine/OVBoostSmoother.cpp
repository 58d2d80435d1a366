#include "engine/OVBoostSmoother.h"

#include "engine/OVRunStage.h"
#include "engine/OVSmoothing.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
struct BoostSmoothing
{
    OVSmoothing attack, release, midRelease, fastRelease;
};

double smoothBoost (double boostNowDb, double targetDb, const BoostSmoothing& smoothing) noexcept
{
    if (targetDb > boostNowDb)
        return smoothing.attack.step (boostNowDb, targetDb);

    const auto drop = boostNowDb - targetDb;

    if (drop > 15.0)
        return smoothing.fastRelease.step (boostNowDb, targetDb);

    if (drop > 6.0)
        return smoothing.midRelease.step (boostNowDb, targetDb);

    return smoothing.release.step (boostNowDb, targetDb);
}

VOLMIRA_RUN_STAGE_BODY void smoothBody (OVBoostSmoother& state, const double* targetBoostDb, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept
{
    const BoostSmoothing smoothing { OVSmoothing::of (coefficients.attackCoeff), OVSmoothing::of (coefficients.releaseCoeff), OVSmoothing::of (coefficients.releaseMidCoeff), OVSmoothing::of (coefficients.releaseFastCoeff) };
    auto boostNow = state.currentBoostDb;

    for (int i = 0; i < count; ++i)
    {
        boostNow = smoothBoost (boostNow, targetBoostDb[i], smoothing);
        boostDb[i] = boostNow;
    }

    state.currentBoostDb = boostNow;

    for (int i = 0; i < count; ++i)
        boostGainOut[i] = boostDb[i] * 0.05;

    vectorMath.exp10 (boostGainOut, boostGainOut, count);
    state.boostGain = boostGainOut[count - 1];
}

VOLMIRA_RUN_STAGE (smooth, smoothBody)
} // namespace

void OVBoostSmoother::reset (double startBoostDb) noexcept
{
    currentBoostDb = startBoostDb;
    boostGain = juce::Decibels::decibelsToGain (startBoostDb);
}

void OVBoostSmoother::run (const double* targetBoostDb, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept
{
    smooth (*this, targetBoostDb, count, coefficients, vectorMath, boostDb, boostGainOut);
}
