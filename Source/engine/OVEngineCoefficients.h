#pragma once

/** The sensitivity knob's mapping: one knob moves the threshold from -24 to -12 dB, the ratio from
    2 to 5 and the make-up gain from 1 to 6 dB together, each in a straight line. */
struct OVEngineCoefficients
{
    double thresholdDb = 0.0;
    double ratio = 1.0;
    double makeupGain = 1.0; // linear

    /** The mapping for a sensitivity of 1 to 10. */
    static OVEngineCoefficients forSensitivity (double sensitivity) noexcept;
};
