/*
 * Runs the whole compressor one sample at a time, carrying filter, envelope, boost and delay state
 * from one block to the next. Each sample is scaled by the input gain and written to a delay line,
 * while a high-passed copy drives the envelope. The envelope's level sets a target boost, which is
 * smoothed and applied to the delayed sample before clipping. The constructor must seed the
 * envelope and boost before the first block, since both recurrences build on their previous value.
 */
#include "ReferenceEngine.h"

#include "engine/OVEngineCoefficients.h"

#include <algorithm>
#include <cmath>

namespace
{
// A power of two, so that masking with delaySize - 1 wraps the write position.
constexpr int delaySize = 8192;
constexpr int delayMask = delaySize - 1;

double decibelsToGain (double db) { return std::pow (10.0, db * 0.05); }

double gainToDecibels (double gain, double floorDb) { return gain > 1e-7 ? 20.0 * std::log10 (gain) : floorDb; }

float peakToDb (float peak) { return peak > 1e-7f ? 20.0f * std::log10 (peak) : -96.0f; }

float holdPeak (float peak, float level) { return level > peak ? level : peak * 0.9999f; }

// Infinity is handled apart because inf / inf would give NaN.
float softClip (float x) { return std::isinf (x) ? std::copysign (1.0f, x) : x / (std::abs (x) + 1.0f); }
} // namespace

ReferenceEngine::ReferenceEngine (double rate, const testing_support::ParameterValues& v)
    : values (v)
    , sampleRate (rate)
    , delayL ((size_t) delaySize, 0.0f)
    , delayR ((size_t) delaySize, 0.0f)
    , hpCoeff (std::exp (-942.4777960769379 / rate)) // 2 pi x 150 Hz
    , attackCoeff (std::exp (-1.0 / (0.04 * rate)))
    , releaseCoeff (std::exp (-1.0 / (rate * 0.35)))
    , releaseMidCoeff (std::exp (-1.0 / (rate * 0.15)))
    , releaseFastCoeff (std::exp (-1.0 / (rate * 0.03)))
{
    // A new processor starts from the default look-ahead and sensitivity; the parameters' own
    // values arrive after the start values are set.
    updateCoefficients (10.0, 5.0);

    envelope = (double) (float) decibelsToGain (coefficients.thresholdDb - 12.0);
    // At 12 dB under the threshold the curve is past its 6 dB knee, so the straight-line formula
    // applies.
    currentBoostDb = (1.0 - 1.0 / coefficients.ratio) * (coefficients.thresholdDb - gainToDecibels (envelope, -140.0));
    boostGain = decibelsToGain (currentBoostDb);

    updateCoefficients ((double) values[0], (double) values[1]);
}

void ReferenceEngine::updateCoefficients (double lookaheadMs, double sensitivity)
{
    // Kept within 1 to 8191, so one added delaySize is enough to wrap the read position. At 44.1
    // kHz, 10 ms gives 441 samples.
    lookaheadSamples = (int) std::max (1.0, std::min (std::floor (lookaheadMs * 0.001 * sampleRate), delaySize - 1.0));
    coefficients = OVEngineCoefficients::forSensitivity (sensitivity);
}

void ReferenceEngine::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    const auto inputGain = (float) decibelsToGain ((double) values[2]);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        processSample (left[i], right[i], inputGain);

    // The volume comes after the output meter has been read, so outputLevelDb does not include it.
    buffer.applyGain (std::pow (10.0f, values[3] / 20.0f));
}

void ReferenceEngine::processSample (float& left, float& right, float inputGain)
{
    const auto xL = (std::isfinite (left) ? left : 0.0f) * inputGain;
    const auto xR = (std::isfinite (right) ? right : 0.0f) * inputGain;

    inputPeak = holdPeak (inputPeak, std::max (std::abs (xL), std::abs (xR)));
    inputLevelDb = peakToDb (inputPeak);

    delayL[(size_t) writePos] = xL;
    delayR[(size_t) writePos] = xR;
    auto readPos = writePos - lookaheadSamples;
    if (readPos < 0)
        readPos += delaySize;
    const auto dL = delayL[(size_t) readPos];
    const auto dR = delayR[(size_t) readPos];

    float y[2];
    const float x[2] = { xL, xR };

    for (int c = 0; c < 2; ++c)
    {
        y[c] = (hpPrevOut[c] + x[c]) - hpPrevIn[c];
        y[c] = (float) (hpCoeff * (double) y[c]);
        hpPrevOut[c] = y[c];
        hpPrevIn[c] = x[c];
    }

    const auto p = (double) std::max (std::abs (y[0]), std::abs (y[1]));
    const auto envelopeCoeff = p > envelope ? attackCoeff : releaseCoeff;
    // Rounded to single precision at every step, though held as a double.
    envelope = (double) (float) (envelopeCoeff * envelope + (1.0 - envelopeCoeff) * p);

    const auto levelDb = gainToDecibels (envelope, -140.0);
    auto target = 0.0;

    if (levelDb < coefficients.thresholdDb)
    {
        // Fades the boost out for quiet material: 0 at -50 dB, 0.5 at -40 dB, 1 from -30 dB up.
        const auto weight = std::max (0.0, std::min ((levelDb + 50.0) / 20.0, 1.0));
        const auto d = coefficients.thresholdDb - levelDb;
        const auto slope = 1.0 - 1.0 / coefficients.ratio;
        // The cubic knee meets the straight line at d = 6; at d = 3 it gives a quarter of the
        // line's boost.
        target = levelDb >= coefficients.thresholdDb - 6.0 ? weight * (slope * d * (d / 6.0) * (d / 6.0)) : weight * (d * slope);
    }

    // An overflowed detector starts again from silence at the next sample.
    if (! std::isfinite (envelope))
    {
        // This sample's target is already 0: infinity lies above the threshold, and NaN reads as
        // -140 dB, where the weight is 0.
        envelope = 0.0;
        hpPrevOut[0] = hpPrevOut[1] = 0.0f;
        hpPrevIn[0] = hpPrevIn[1] = 0.0f;
    }

    double boostCoeff;

    // Release slows as the gap closes: 20 dB uses 30 ms, 10 dB uses 150 ms, and 6 dB or less uses
    // 350 ms.
    if (target > currentBoostDb)
        boostCoeff = attackCoeff;
    else if (currentBoostDb - target > 15.0)
        boostCoeff = releaseFastCoeff;
    else
        boostCoeff = currentBoostDb - target > 6.0 ? releaseMidCoeff : releaseCoeff;

    currentBoostDb = boostCoeff * currentBoostDb + (1.0 - boostCoeff) * target;
    boostGain = decibelsToGain (currentBoostDb);

    const auto gain = (float) (coefficients.makeupGain * boostGain);
    const auto outL = softClip (dL * gain);
    const auto outR = softClip (dR * gain);
    left = outL;
    right = outR;

    boostDb = (float) std::max (gainToDecibels (boostGain, -140.0), 0.0);
    outputPeak = holdPeak (outputPeak, std::max (std::abs (outL), std::abs (outR)));
    outputLevelDb = peakToDb (outputPeak);
    writePos = (writePos + 1) & delayMask;
}
