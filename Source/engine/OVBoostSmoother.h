#pragma once

#include "engine/OVSideChainDetector.h"
#include "engine/OVSmoothing.h"
#include "engine/vector/OVVectorMath.h"

/** Smooths the boost that the gain curve asks for: it rises with the attack time constant and
    falls with the release, faster the further it has to fall, so that a loud entry is not
    boosted for long. */
struct OVBoostSmoother
{
    // The boost rises, and falls a little, at the envelope's own speeds.
    static constexpr double attackSeconds = OVSideChainDetector::attackSeconds;
    static constexpr double releaseSeconds = OVSideChainDetector::releaseSeconds;

    // A fall of more than 6 dB takes the medium release, one of more than 15 dB the fast one.
    static constexpr double midReleaseSeconds = 0.15;
    static constexpr double fastReleaseSeconds = 0.03;
    static constexpr double midReleaseDropDb = 6.0;
    static constexpr double fastReleaseDropDb = 15.0;

    /** The coefficients for a sample rate; the boost is left as it is. */
    void prepare (double sampleRate) noexcept;

    /** Starts from the given boost. */
    void reset (double startBoostDb) noexcept;

    /** Follows a run of target boosts, writing the boost after each sample in dB and as a
        linear gain without make-up. */
    void run (const double* targetBoostDb, int count, const OVVectorMath& vectorMath, double* boostDb, double* boostGainOut) noexcept;

    OVSmoothing attack, release, midRelease, fastRelease;

    double currentBoostDb = 0.0;
    double boostGain = 1.0; // 10^(currentBoostDb / 20)
};
