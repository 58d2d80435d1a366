#include "engine/OVSideChainDetector.h"

#include "engine/OVRunStage.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
float highPass (float& previousOut, float& previousIn, float x, double coeff) noexcept
{
    auto y = (previousOut + x) - previousIn;
    y = (float) (coeff * (double) y);
    previousOut = y;
    previousIn = x;
    return y;
}

float followEnvelope (float envelopeNow, float detectorInput, OVSmoothing attack, OVSmoothing release) noexcept
{
    // The envelope is held in single precision, so comparing the floats is comparing the doubles.
    // Rising and falling alternate with every wave of the input: the coefficients are chosen
    // without a branch, which would be mispredicted half the time.
    const auto rising = detectorInput > envelopeNow;
    const OVSmoothing smoothing { rising ? attack.coeff : release.coeff, rising ? attack.complement : release.complement };
    return (float) smoothing.step ((double) envelopeNow, (double) detectorInput);
}

VOLMIRA_RUN_STAGE_BODY void followBody (OVSideChainDetector& state, const OVStereoRun& scaled, int count, double* envelopeOut) noexcept
{
    // The recurrences run on local copies of the state: kept in members, each step would go
    // through memory, as the arrays written here might overlap them.
    const auto hpCoeff = state.highPassCoeff;
    const auto attack = state.attack;
    const auto release = state.release;
    auto level = (float) state.envelope;
    float previousOut[2] = { state.hpPrevOut[0], state.hpPrevOut[1] };
    float previousIn[2] = { state.hpPrevIn[0], state.hpPrevIn[1] };

    for (int i = 0; i < count; ++i)
    {
        const auto yL = highPass (previousOut[0], previousIn[0], scaled.left[i], hpCoeff);
        const auto yR = highPass (previousOut[1], previousIn[1], scaled.right[i], hpCoeff);
        level = followEnvelope (level, std::max (std::abs (yL), std::abs (yR)), attack, release);
        envelopeOut[i] = level;

        // Finite samples near the largest float can still overflow the filter's sums, and the
        // envelope follows them to infinity in the same sample. A detector that has run off
        // starts again from silence at the next sample rather than staying stuck there.
        if (! std::isfinite (level))
        {
            level = 0.0f;
            previousOut[0] = previousOut[1] = 0.0f;
            previousIn[0] = previousIn[1] = 0.0f;
        }
    }

    state.envelope = level;
    std::copy (previousOut, previousOut + 2, state.hpPrevOut);
    std::copy (previousIn, previousIn + 2, state.hpPrevIn);
}

VOLMIRA_RUN_STAGE (follow, followBody)
} // namespace

void OVSideChainDetector::prepare (double sampleRate) noexcept
{
    constexpr auto highPassRadiansPerSecond = juce::MathConstants<double>::twoPi * highPassHz;
    highPassCoeff = std::exp (-highPassRadiansPerSecond / sampleRate);
    attack = OVSmoothing::forTimeConstant (attackSeconds, sampleRate);
    release = OVSmoothing::forTimeConstant (releaseSeconds, sampleRate);
}

void OVSideChainDetector::reset (double startEnvelope) noexcept
{
    envelope = (double) (float) startEnvelope;
    hpPrevOut[0] = hpPrevOut[1] = 0.0f;
    hpPrevIn[0] = hpPrevIn[1] = 0.0f;
}

void OVSideChainDetector::run (const OVStereoRun& scaled, int count, double* envelopeOut) noexcept
{
    follow (*this, scaled, count, envelopeOut);
}
