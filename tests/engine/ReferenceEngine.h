#pragma once

#include "TestSupport.h"
#include "engine/OVEngineCoefficients.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Volmira's compressor written as the plain algorithm: every stage for one sample before the
    next, with the C library's scalar log10 and pow, in the same precision and order of
    operations as the engine's definition. The engine itself evaluates its logarithms and powers
    over runs of samples with vector math; the tests measure it against this. */
class ReferenceEngine
{
public:
    /** The engine as prepareToPlay leaves it at the given rate, with the parameters at the
        given values. */
    ReferenceEngine (double sampleRate, const testing_support::ParameterValues& values);

    /** Processes a block in place, as processBlock does when not bypassed. */
    void process (juce::AudioBuffer<float>& buffer);

    /** The meter readings after the last sample processed. */
    float inputLevelDb = -96.0f;
    float boostDb = 0.0f;
    float outputLevelDb = -96.0f;

    int latencySamples() const { return lookaheadSamples; }
    double envelopeNow() const { return envelope; }
    double boostNowDb() const { return currentBoostDb; }

private:
    void updateCoefficients (double lookaheadMs, double sensitivity);
    void processSample (float& left, float& right, float inputGain);

    testing_support::ParameterValues values;
    double sampleRate;
    OVEngineCoefficients coefficients;
    int lookaheadSamples = 0;

    std::vector<float> delayL, delayR;
    // The side chain's 150 Hz high-pass and the one-pole time constants.
    const double hpCoeff, attackCoeff, releaseCoeff, releaseMidCoeff, releaseFastCoeff;
    int writePos = 0;
    double envelope, boostGain, currentBoostDb;
    float hpPrevOut[2] = { 0.0f, 0.0f };
    float hpPrevIn[2] = { 0.0f, 0.0f };
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
};
