#pragma once

#include "engine/OVGainRamp.h"
#include "engine/OVSampleRun.h"

/** The soft clipper x / (|x| + 1), which every sample passes once the boost and the make-up gain
    have been applied: it keeps the output under full scale, however far a boost goes. */
struct OVSoftClipper
{
    static float clip (float x) noexcept;

    /** The delayed audio times (make-up x boost), rounded to single precision, clipped, into
        left and right (which are one channel for mono); the make-up gain is the ramp of this run. */
    static void applyGainAndClip (const OVStereoRun& delayed, const double* boostGain, int count, const OVGainRamp& makeupGain, float* left, float* right) noexcept;
};
