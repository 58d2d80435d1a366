#pragma once

#include "engine/OVEngineCoefficients.h"
#include "engine/vector/OVVectorMath.h"

/** The upward compressor's static curve: a signal below the threshold asks for a boost of
    (1 - 1 / ratio) times its distance below it, eased in over a 6 dB knee and faded out over
    the 20 dB above -50 dB, where quiet noise should not be raised. */
struct OVGainCurve
{
    static constexpr double kneeWidthDb = 6.0;

    /** The level in dB that an envelope reads as: 20 log10, or -140 dB for an envelope that is
        not above 1e-7. */
    static double levelDb (double envelope) noexcept;

    /** The boost without knee or fade that a steady level below the threshold settles on. */
    static double boostBelowKneeDb (double levelDb, const OVEngineCoefficients& coefficients) noexcept;

    /** The boost, in dB, that the curve asks for at each envelope of a run. */
    static void findTargetBoosts (const double* envelope, int count, const OVEngineCoefficients& coefficients, const OVVectorMath& vectorMath, double* targetBoostDb) noexcept;
};
