/*
 * Turns runs of target boosts into a smoothed boost, in dB and as a gain. prepare sets the
 * coefficients and reset the starting boost; run then carries currentBoostDb over, so consecutive
 * runs continue one curve. The gains are computed after the loop, because the vector power takes a
 * whole array.
 */
#include "engine/OVBoostSmoother.h"

#include "engine/OVDecibels.h"
#include "engine/OVRunStage.h"

namespace
{
struct BoostSmoothing
{
    // smoothBody fills these by position and they share one type, so a changed order would swap
    // speeds without a compile error.
    OVSmoothing attack, release, midRelease, fastRelease;
};

double smoothBoost (double boostNowDb, double targetDb, const BoostSmoothing& smoothing) noexcept
{
    if (targetDb > boostNowDb)
        return smoothing.attack.step (boostNowDb, targetDb);

    // The remaining drop is measured anew for each sample, so a fall from 20 dB to 0 is fast down
    // to 15, medium down to 6, then takes the normal release.
    const auto drop = boostNowDb - targetDb;

    if (drop > OVBoostSmoother::fastReleaseDropDb)
        return smoothing.fastRelease.step (boostNowDb, targetDb);

    if (drop > OVBoostSmoother::midReleaseDropDb)
        return smoothing.midRelease.step (boostNowDb, targetDb);

    return smoothing.release.step (boostNowDb, targetDb);
}

VOLMIRA_RUN_STAGE_BODY void smoothBody (OVBoostSmoother& state, const double* targetBoostDb, int count, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept
{
    // A local copy, kept in registers: the arrays written here might overlap the members.
    const BoostSmoothing smoothing { state.attack, state.release, state.midRelease, state.fastRelease };
    auto boostNow = state.currentBoostDb;

    for (int i = 0; i < count; ++i)
    {
        boostNow = smoothBoost (boostNow, targetBoostDb[i], smoothing);
        boostDb[i] = boostNow;
    }

    state.currentBoostDb = boostNow;
    ov::decibelsToGains (boostDb, boostGainOut, count, vectorMath);
    // Needs a count of at least 1, as an empty run has no last sample to read.
    state.boostGain = boostGainOut[count - 1];
}

VOLMIRA_RUN_STAGE (smooth, smoothBody)
} // namespace

void OVBoostSmoother::prepare (double sampleRate) noexcept
{
    attack = OVSmoothing::forTimeConstant (attackSeconds, sampleRate);
    release = OVSmoothing::forTimeConstant (releaseSeconds, sampleRate);
    midRelease = OVSmoothing::forTimeConstant (midReleaseSeconds, sampleRate);
    fastRelease = OVSmoothing::forTimeConstant (fastReleaseSeconds, sampleRate);
}

void OVBoostSmoother::reset (double startBoostDb) noexcept
{
    currentBoostDb = startBoostDb;
    boostGain = ov::decibelsToGain (startBoostDb);
}

void OVBoostSmoother::run (const double* targetBoostDb, int count, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept
{
    smooth (*this, targetBoostDb, count, vectorMath, boostDb, boostGainOut);
}
