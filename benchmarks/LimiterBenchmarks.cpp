// The true-peak limiter's cost in nanoseconds per stereo frame at 48 kHz, beside a plain copy of
// the same block as the floor. The limiter works in place, so each of its runs also copies the
// input into the block it limits: its own cost is its figure less the copy's.
//
// And the true-peak meter's cost beside libebur128's, which reads the same true peak, on the same
// interleaved stereo audio at 48 kHz: in its true-peak mode, which also runs its loudness
// filter; measuring integrated loudness alone; and both, as the levelling tool measured a file.

#include "TruePeakLimiter.h"
#include "TruePeakMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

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

// Feeds interleaved stereo noise to a meter a block at a time, straight from the stream: a
// meter only reads, so there is no copy to take off its figure.
template <typename Read>
void readBlocks (benchmark::State& state, Read&& read)
{
    const auto blockSize = static_cast<std::size_t> (state.range (0));
    const auto input = makeInput (underTheCeiling);
    std::vector<float> interleaved (2 * streamFrames);
    for (std::size_t i = 0; i < streamFrames; ++i)
        for (std::size_t c = 0; c < 2; ++c)
            interleaved[2 * i + c] = input[c][i];
    std::size_t position = 0;
    for (auto _ : state)
    {
        read (interleaved.data() + 2 * position, static_cast<int> (blockSize));
        position = position + 2 * blockSize <= streamFrames ? position + blockSize : 0;
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] = benchmark::Counter (static_cast<double> (blockSize),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void meterTruePeak (benchmark::State& state)
{
    levelling::TruePeakMeter meter (2, sampleRate);
    readBlocks (state, [&meter] (const float* frames, int count)
                { meter.addInterleaved (frames, count); });
    benchmark::DoNotOptimize (meter.getTruePeak());
}

void libebur128 (benchmark::State& state, int mode)
{
    ebur128_state* meter = ebur128_init (2, static_cast<unsigned long> (sampleRate), mode);
    readBlocks (state, [meter] (const float* frames, int count)
                { ebur128_add_frames_float (meter, frames, static_cast<std::size_t> (count)); });
    ebur128_destroy (&meter);
}

void libebur128TruePeak (benchmark::State& state) { libebur128 (state, EBUR128_MODE_TRUE_PEAK); }
void libebur128Integrated (benchmark::State& state) { libebur128 (state, EBUR128_MODE_I); }
void libebur128IntegratedAndTruePeak (benchmark::State& state) { libebur128 (state, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK); }
} // namespace

BENCHMARK (copyOnly)->Arg (512)->Arg (1);
BENCHMARK (limitUnderTheCeiling)->Arg (512)->Arg (1);
BENCHMARK (limitOverTheCeiling)->Arg (512)->Arg (1);
BENCHMARK (limitDenormals)->Arg (512);
BENCHMARK (meterTruePeak)->Arg (4096)->Arg (512)->Arg (1);
BENCHMARK (libebur128TruePeak)->Arg (4096);
BENCHMARK (libebur128Integrated)->Arg (4096);
BENCHMARK (libebur128IntegratedAndTruePeak)->Arg (4096);

BENCHMARK_MAIN();
