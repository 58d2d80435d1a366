#pragma once

/** What the engine derives from its settings and the sample rate. */
struct OVEngineCoefficients
{
    static constexpr double kneeWidthDb = 6.0;

    double lookaheadSamples = 0.0; // the delay of the audio path in whole samples
    double thresholdDb = 0.0;
    double ratio = 1.0;
    double makeupGain = 1.0; // linear
    double kneeStartDb = 0.0;
    double hpCoeff = 0.0; // the side chain's 150 Hz high-pass
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double releaseMidCoeff = 0.0;
    double releaseFastCoeff = 0.0;

    /** The coefficients for a look-ahead in ms, a sensitivity of 1 to 10 and a sample rate; the
        look-ahead is limited to one sample less than the delay line holds. */
    static OVEngineCoefficients compute (double lookaheadMs, double sensitivity, double sampleRate, double delaySize) noexcept;
};
