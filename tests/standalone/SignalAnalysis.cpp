/*
 * Makes repeatable test noise and measures what processing did to it. findDelay scores each
 * candidate delay with correlationAtDelay, which divides out signal level, so a copy that is only
 * quieter or louder still matches. No state is shared, and samples are indexed unchecked, so a
 * range must lie inside its vector.
 */
#include "SignalAnalysis.h"

#include <cmath>
#include <random>

namespace standalone
{
std::vector<float> makeNoiseSteps (const std::vector<double>& levelsDb, std::size_t framesPerStep)
{
    std::mt19937 generator (20240613);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    // Uniform noise in [-a, a] has an RMS level of a / sqrt (3).
    std::vector<float> samples;

    for (const auto levelDb : levelsDb)
    {
        // For -20 dB this is sqrt (3) * 0.1, about 0.173; above about -4.8 dB the peaks pass full
        // scale.
        const auto amplitude = std::sqrt (3.0) * std::pow (10.0, levelDb / 20.0);

        for (std::size_t i = 0; i < framesPerStep; ++i)
            samples.push_back ((float) (amplitude * uniform (generator)));
    }

    return samples;
}

double rmsDb (const std::vector<float>& samples, SampleRange range)
{
    double sum = 0.0;

    for (auto i = range.begin; i < range.end; ++i)
        sum += (double) samples[i] * samples[i];

    // Silence gives minus infinity; an empty range gives 0 / 0, a NaN.
    return 10.0 * std::log10 (sum / (double) (range.end - range.begin));
}

bool allFinite (const std::vector<float>& samples)
{
    for (const auto sample : samples)
        if (! std::isfinite (sample))
            return false;

    return true;
}

float peak (const std::vector<float>& samples)
{
    float largest = 0.0f;

    // std::max keeps its first argument against a NaN, so NaN samples are skipped here; allFinite
    // finds them.
    for (const auto sample : samples)
        largest = std::max (largest, std::abs (sample));

    return largest;
}

double correlationAtDelay (const std::vector<float>& input,
                           const std::vector<float>& output,
                           std::size_t delay,
                           SampleRange range)
{
    double product = 0.0, inputEnergy = 0.0, outputEnergy = 0.0;

    for (auto i = range.begin; i < range.end; ++i)
    {
        // Testing i >= delay first keeps the unsigned subtraction from wrapping; positions outside
        // the input count as silence.
        const double in = i >= delay && i - delay < input.size() ? input[i - delay] : 0.0;
        const double out = output[i];
        product += in * out;
        inputEnergy += in * in;
        outputEnergy += out * out;
    }

    if (inputEnergy <= 0.0 || outputEnergy <= 0.0)
        return 0.0;

    return product / std::sqrt (inputEnergy * outputEnergy);
}

std::size_t findDelay (const std::vector<float>& input,
                       const std::vector<float>& output,
                       std::size_t maxDelay,
                       SampleRange range)
{
    std::size_t best = 0;
    // Below the lowest possible correlation, -1, so delay 0 can win.
    auto bestCorrelation = -2.0;

    for (std::size_t delay = 0; delay <= maxDelay; ++delay)
    {
        const auto correlation = correlationAtDelay (input, output, delay, range);

        // Ties keep the shortest delay, so a silent output, scoring 0 throughout, yields 0.
        if (correlation > bestCorrelation)
        {
            best = delay;
            bestCorrelation = correlation;
        }
    }

    return best;
}
} // namespace standalone
