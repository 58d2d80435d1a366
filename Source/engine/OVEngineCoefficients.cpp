/*
 * Computes the engine's coefficients from its settings and the sample rate alone, without keeping
 * any state, so they have to be computed again when one of these changes.
 */
#include "engine/OVEngineCoefficients.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPiTimes150Hz = 942.4777960769379;

double decibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels * 0.05);
}

// A factor that, applied once per sample, shrinks a value to 1/e, about 37 %, in the given time:
// 0.04 s at 48 kHz is 1920 samples.
double onePole (double seconds, double sampleRate) noexcept
{
    return std::exp (-1.0 / (sampleRate * seconds));
}
} // namespace

OVEngineCoefficients OVEngineCoefficients::compute (double lookaheadMs, double sensitivity, double sampleRate, double delaySize) noexcept
{
    OVEngineCoefficients c;
    // Rounded down to whole samples, so 5 ms at 44.1 kHz gives 220, and never less than one.
    c.lookaheadSamples = std::max (1.0, std::min (std::floor (lookaheadMs * 0.001 * sampleRate), delaySize - 1.0));

    // One knob moves the threshold from -24 to -12 dB, the ratio from 2 to 5 and the make-up
    // gain from 1 to 6 dB together.
    const auto h = (sensitivity - 1.0) / 9.0;
    // A sensitivity of 5.5 gives h = 0.5: threshold -18 dB, ratio 3.5, make-up 3.5 dB.
    c.thresholdDb = h * 12.0 - 24.0;
    c.ratio = h * 3.0 + 2.0;
    c.makeupGain = decibelsToGain (h * 5.0 + 1.0);
    c.kneeStartDb = c.thresholdDb - kneeWidthDb;

    c.hpCoeff = std::exp (-twoPiTimes150Hz / sampleRate);
    c.attackCoeff = onePole (0.04, sampleRate);
    c.releaseCoeff = onePole (0.35, sampleRate);
    c.releaseMidCoeff = onePole (0.15, sampleRate);
    c.releaseFastCoeff = onePole (0.03, sampleRate);
    return c;
}
