#pragma once

#include "engine/OVEngineCoefficients.h"
#include "engine/vector/OVVectorMath.h"

/** Smooths the boost that the gain curve asks for: it rises with the attack time constant and
    falls with the release, faster the further it has to fall (more than 6 dB: the medium
    release; more than 15 dB: the fast one), so that a loud entry is not boosted for long. */
struct OVBoostSmoother
{
    /** Starts from the given boost. */
    void reset (double startBoostDb) noexcept;

    /** Follows a run of target boosts, writing the boost after each sample in dB and as a
        linear gain without make-up. */
    void run (const double* targetBoostDb, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept;

    double currentBoostDb = 0.0;
    double boostGain = 1.0; // 10^(currentBoostDb / 20)
};
