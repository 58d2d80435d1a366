#include "engine/OVMeterReadings.h"

#include "engine/OVRunStage.h"

#include "engine/vector/OVVectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
float holdPeak (float peak, float level) noexcept
{
    return level > peak ? level : peak * 0.9999f;
}

void peaksToDecibels (const float* peaks, float* decibels, int count) noexcept
{
    // Peaks at or under the floor take the logarithm of one instead, and the floor afterwards:
    // the vector logarithm is slow on zeros and denormals.
    constexpr auto floorPeak = 1e-7f;

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? peaks[i] : 1.0f;

    OVVectorMath::log10 (decibels, decibels, count);

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? 20.0f * decibels[i] : OVMeterReadings::floorDb;
}

/** Holds the peak of the louder channel through a run, writing the held peak of each sample in
    dB; returns the peak held at its end. */
VOLMIRA_RUN_STAGE float holdPeaksInDecibels (float peak, const float* left, const float* right, int count, float* decibels) noexcept
{
    float peaks[OVStereoRun::capacity];

    for (int i = 0; i < count; ++i)
    {
        peak = holdPeak (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        peaks[i] = peak;
    }

    peaksToDecibels (peaks, decibels, count);
    return peak;
}

VOLMIRA_RUN_STAGE void boostsToReadings (const double* boostDb, int count, float* boostReadingDb) noexcept
{
    // 20 log10 (10^(b / 20)) is b: the reading is the boost itself, never below 0 dB.
    for (int i = 0; i < count; ++i)
        boostReadingDb[i] = (float) std::max (boostDb[i], 0.0);
}
} // namespace

void OVMeterReadings::reset() noexcept
{
    inputPeak = outputPeak = 0.0f;
}

void OVMeterReadings::holdInputPeaks (const OVStereoRun& scaled, int count, float* inputLevelDb) noexcept
{
    inputPeak = holdPeaksInDecibels (inputPeak, scaled.left, scaled.right, count, inputLevelDb);
}

void OVMeterReadings::holdOutputPeaks (const float* left, const float* right, int count, float* outputLevelDb) noexcept
{
    outputPeak = holdPeaksInDecibels (outputPeak, left, right, count, outputLevelDb);
}

void OVMeterReadings::readBoosts (const double* boostDb, int count, float* boostReadingDb) noexcept
{
    boostsToReadings (boostDb, count, boostReadingDb);
}

void OVMeterReadings::publish (const OVSampleRun& run, std::atomic<float>& inputLevelDb, std::atomic<float>& boostDb,
                               std::atomic<float>& outputLevelDb) noexcept
{
    // Each store is a full memory barrier: back to back, they wait for pending writes once.
    for (int i = 0; i < run.count; ++i)
    {
        inputLevelDb.store (run.inputLevelDb[i]);
        boostDb.store (run.boostReadingDb[i]);
        outputLevelDb.store (run.outputLevelDb[i]);
    }
}
