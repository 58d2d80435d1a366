#pragma once

#include "engine/OVEngineCoefficients.h"
#include "engine/OVSampleRun.h"

/** The side chain: the scaled input, high-passed at 150 Hz, the louder channel of it, followed
    by an envelope that rises with the attack and falls with the release time constant. */
struct OVSideChainDetector
{
    /** Starts from silence in the filter and from the given envelope, rounded to single
        precision as the envelope always is. */
    void reset (double startEnvelope) noexcept;

    /** Follows a run of the scaled input, writing the envelope after each sample. */
    void run (const OVStereoRun& scaled, int count, const OVEngineCoefficients& coefficients, double* envelopeOut) noexcept;

    // The envelope is held in single precision, so that it follows the same path whatever the
    // compiler keeps in registers.
    double envelope = 0.0;
    float hpPrevOut[2] = { 0.0f, 0.0f };
    float hpPrevIn[2] = { 0.0f, 0.0f };
};
