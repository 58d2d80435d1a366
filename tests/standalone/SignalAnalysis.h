#pragma once

#include <cstddef>
#include <vector>

namespace standalone
{
/** A stretch of samples, [begin, end). */
struct SampleRange
{
    std::size_t begin = 0, end = 0;
};

/** Deterministic white noise in steps of constant RMS level, one step per level. */
std::vector<float> makeNoiseSteps (const std::vector<double>& levelsDb, std::size_t framesPerStep);

/** RMS level of the range in dB relative to full scale. */
double rmsDb (const std::vector<float>& samples, SampleRange range);

/** True when no sample is infinite or NaN. */
bool allFinite (const std::vector<float>& samples);

/** Largest absolute sample value. */
float peak (const std::vector<float>& samples);

/** Normalised correlation of output[n] with input[n - delay] over the range of output samples. */
double correlationAtDelay (const std::vector<float>& input,
                           const std::vector<float>& output,
                           std::size_t delay,
                           SampleRange range);

/** The delay, from 0 to maxDelay, at which the output over the range correlates best with the
    input. */
std::size_t findDelay (const std::vector<float>& input,
                       const std::vector<float>& output,
                       std::size_t maxDelay,
                       SampleRange range);
} // namespace standalone
