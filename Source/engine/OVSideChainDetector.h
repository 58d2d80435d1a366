#pragma once

#include "engine/OVSampleRun.h"
#include "engine/OVSmoothing.h"

/** The side chain: the scaled input, high-passed at 150 Hz so that bass moves the detector less,
    the louder channel of it, followed by an envelope that rises with the attack and falls with
    the release time constant. */
struct OVSideChainDetector
{
    static constexpr double highPassHz = 150.0;
    static constexpr double attackSeconds = 0.04;
    static constexpr double releaseSeconds = 0.35;

    /** The coefficients for a sample rate; the state is left as it is. */
    void prepare (double sampleRate) noexcept;

    /** Starts from silence in the filter and from the given envelope, rounded to single
        precision as the envelope always is. */
    void reset (double startEnvelope) noexcept;

    /** Follows a run of the scaled input, writing the envelope after each sample. */
    void run (const OVStereoRun& scaled, int count, double* envelopeOut) noexcept;

    // The high-pass y[n] = a (y[n-1] + x[n] - x[n-1]), with a = exp (-2 pi x 150 Hz / rate).
    double highPassCoeff = 0.0;
    OVSmoothing attack, release;

    // The envelope is held in single precision, so that it follows the same path whatever the
    // compiler keeps in registers.
    double envelope = 0.0;
    float hpPrevOut[2] = { 0.0f, 0.0f };
    float hpPrevIn[2] = { 0.0f, 0.0f };
};
