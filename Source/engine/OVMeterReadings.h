#pragma once

#include "engine/OVSampleRun.h"
#include "engine/vector/OVVectorMath.h"

#include <atomic>

/** The three readings the editor's meter shows, in dB: the peak-hold level of the louder channel
    of the scaled input and of the clipped output (decaying by x 0.9999 a sample, floor -96 dB),
    and the boost without make-up, never below 0 dB. */
struct OVMeterReadings
{
    static constexpr float floorDb = -96.0f;

    /** Where the readings are published for the editor: three atomics, each written once per
        sample. */
    struct Targets
    {
        std::atomic<float>& inputLevelDb;
        std::atomic<float>& boostDb;
        std::atomic<float>& outputLevelDb;
    };

    /** Lets go of the held peaks; the readings already published stay. */
    void reset() noexcept;

    /** The readings after each sample of a run: the input level from the scaled input, the boost
        reading from the smoothed boost, and the output level from the clipped output in left
        and right (which are one channel for mono). */
    void measure (const OVStereoRun& scaled, const double* boostDb, const float* left, const float* right, int count, const OVVectorMath& vectorMath, float* inputLevelDb, float* boostReadingDb, float* outputLevelDb) noexcept;

    /** Stores each sample's readings, one sample after another, where the editor reads them. */
    static void publish (const OVSampleRun& run, const Targets& targets) noexcept;

    float inputPeak = 0.0f; // linear
    float outputPeak = 0.0f; // linear
};
