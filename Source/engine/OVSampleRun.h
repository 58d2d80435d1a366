#pragma once

/** Two channels of a run of samples. */
struct OVStereoRun
{
    static constexpr int capacity = 64;

    float left[capacity], right[capacity];
};

/** A run of samples on its way through the engine's stages, which take it a run at a time: the
    recurrences (filter, envelope, boost smoothing, peak holds) go sample by sample, and the
    logarithms, powers, gain curve and clipper over whole arrays between them. Each array is
    written by one stage and read by those after it. */
struct OVSampleRun
{
    static constexpr int capacity = OVStereoRun::capacity;

    int count = 0;

    OVStereoRun scaled; // the input after the input gain, as it enters the delay line
    OVStereoRun delayed; // the scaled input, the look-ahead later
    OVStereoRun delayedDry; // the input before the input gain, delayed alike, for the bypass

    double envelope[capacity]; // the side chain's level, linear
    double targetBoostDb[capacity]; // what the gain curve asks for
    double boostDb[capacity]; // the smoothed boost
    double boostGain[capacity]; // the smoothed boost, linear, without make-up

    // The meter readings of each sample, in dB.
    float inputLevelDb[capacity], boostReadingDb[capacity], outputLevelDb[capacity];
};
