// The true-peak limiter's cost in nanoseconds per stereo frame at 48 kHz, beside a plain copy of
// the same block as the floor. The limiter works in place, so each of its runs also copies the
// input into the block it limits: its own cost is its figure less the copy's.

#include "TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double ceilingDbtp = -1.0;
constexpr std::size_t streamFrames = 1 << 16;

enum Material
{
    underTheCeiling, // noise 6 dB under the ceiling: the gain stays at exactly 1
    overTheCeiling, // noise 10 dB over it: the limiter works all the time
    denormals // denormal numbers, which are slow wherever arithmetic meets them
};

std::vector<std::vector<float>> makeInput (Material material)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float level = material == underTheCeiling ? 0.4f : 3.0f;
    std::vector<std::vector<float>> input (2, std::vector<float> (streamFrames));
    for (auto& channel : input)
        for (auto& sample : channel)
            sample = material == denormals ? std::numeric_limits<float>::denorm_min() * static_cast<float> (random() % 1000)
                                           : level * noise (random);
    return input;
}

// Takes the input a block at a time, as the tool does, into a block that the work is then
// done on.
template <typename Work>
void runBlocks (benchmark::State& state, Material material, Work&& work)
{
    const auto blockSize = static_cast<std::size_t> (state.range (0));
    const auto input = makeInput (material);
    std::vector<std::vector<float>> block (2, std::vector<float> (blockSize));
    float* pointers[] = { block[0].data(), block[1].data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < blockSize; ++i)
                block[c][i] = input[c][(position + i) % streamFrames];
        position = (position + blockSize) % streamFrames;
        work (pointers, static_cast<int> (blockSize));
        benchmark::DoNotOptimize (block[0].data());
        benchmark::DoNotOptimize (block[1].data());
        benchmark::ClobberMemory();
    }
    // Seconds per stereo frame, shown with an SI prefix ("n" for nanoseconds).
    state.counters["per_frame"] = benchmark::Counter (static_cast<double> (blockSize),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void copyOnly (benchmark::State& state)
{
    runBlocks (state, overTheCeiling, [] (float* const*, int) {});
}

void limit (benchmark::State& state, Material material)
{
    levelling::TruePeakLimiter limiter (2, sampleRate, ceilingDbtp);
    runBlocks (state, material, [&limiter] (float* const* channels, int frames)
               { limiter.process (channels, frames); });
}

void limitUnderTheCeiling (benchmark::State& state) { limit (state, underTheCeiling); }
void limitOverTheCeiling (benchmark::State& state) { limit (state, overTheCeiling); }
void limitDenormals (benchmark::State& state) { limit (state, denormals); }
} // namespace

BENCHMARK (copyOnly)->Arg (512)->Arg (1);
BENCHMARK (limitUnderTheCeiling)->Arg (512)->Arg (1);
BENCHMARK (limitOverTheCeiling)->Arg (512)->Arg (1);
BENCHMARK (limitDenormals)->Arg (512);

BENCHMARK_MAIN();
