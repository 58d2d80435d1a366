#include "engine/OVMeterReadings.h"

#include "engine/OVRunStage.h"

#include <algorithm>
#include <cmath>

namespace
{
float holdPeak (float peak, float level) noexcept
{
    return level > peak ? level : peak * 0.9999f;
}

void peaksToDecibels (const float* peaks, float* decibels, int count, const OVVectorMath& vectorMath) noexcept
{
    // Peaks at or under the floor take the logarithm of one instead, and the floor afterwards:
    // the vector logarithm is slow on zeros and denormals.
    constexpr auto floorPeak = 1e-7f;

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? peaks[i] : 1.0f;

    vectorMath.log10 (decibels, decibels, count);

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? 20.0f * decibels[i] : OVMeterReadings::floorDb;
}

float louderChannel (const float* left, const float* right, int i) noexcept
{
    return std::max (std::abs (left[i]), std::abs (right[i]));
}

/** The two peak holds run side by side: each is a chain of dependent steps, and either runs in
    the time the other waits. */
VOLMIRA_RUN_STAGE_BODY void measureRunBody (OVMeterReadings& state, const OVStereoRun& scaled, const double* boostDb, const float* left, const float* right, int count, const OVVectorMath& vectorMath, float* inputLevelDb, float* boostReadingDb, float* outputLevelDb) noexcept
{
    float inputPeaks[OVStereoRun::capacity], outputPeaks[OVStereoRun::capacity];
    auto inputPeak = state.inputPeak;
    auto outputPeak = state.outputPeak;

    for (int i = 0; i < count; ++i)
    {
        inputPeak = holdPeak (inputPeak, louderChannel (scaled.left, scaled.right, i));
        outputPeak = holdPeak (outputPeak, louderChannel (left, right, i));
        inputPeaks[i] = inputPeak;
        outputPeaks[i] = outputPeak;
    }

    state.inputPeak = inputPeak;
    state.outputPeak = outputPeak;
    peaksToDecibels (inputPeaks, inputLevelDb, count, vectorMath);
    peaksToDecibels (outputPeaks, outputLevelDb, count, vectorMath);

    // 20 log10 (10^(b / 20)) is b: the reading is the boost itself, never below 0 dB.
    for (int i = 0; i < count; ++i)
        boostReadingDb[i] = (float) std::max (boostDb[i], 0.0);
}

VOLMIRA_RUN_STAGE (measureRun, measureRunBody)
} // namespace

void OVMeterReadings::reset() noexcept
{
    inputPeak = outputPeak = 0.0f;
}

void OVMeterReadings::measure (const OVStereoRun& scaled, const double* boostDb, const float* left, const float* right, int count, const OVVectorMath& vectorMath, float* inputLevelDb, float* boostReadingDb, float* outputLevelDb) noexcept
{
    measureRun (*this, scaled, boostDb, left, right, count, vectorMath, inputLevelDb, boostReadingDb, outputLevelDb);
}

void OVMeterReadings::publish (const OVSampleRun& run, const Targets& targets) noexcept
{
    // The targets' addresses, once: each store below is a full memory barrier, after which the
    // compiler would read them out of the targets again.
    auto& inputLevelDb = targets.inputLevelDb;
    auto& boostDb = targets.boostDb;
    auto& outputLevelDb = targets.outputLevelDb;

    // Back to back, the stores wait for pending writes once.
    for (int i = 0; i < run.count; ++i)
    {
        inputLevelDb.store (run.inputLevelDb[i]);
        boostDb.store (run.boostReadingDb[i]);
        outputLevelDb.store (run.outputLevelDb[i]);
    }
}
