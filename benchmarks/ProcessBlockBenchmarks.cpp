// processBlock against the floor that the algorithm cannot go below: the per-sample
// transcendental functions and meter stores it is defined by, and nothing else.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

void reportPerFrame (benchmark::State& state, int framesPerIteration)
{
    const auto frames = (double) framesPerIteration * (double) state.iterations();
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// One second of programme-like stereo material: quiet, so the compressor is busy raising it.
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source (2, (int) sampleRate);
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (channel, i, 0.05f * (float) std::sin (0.02 * i * (channel + 1)) + 0.01f * (random.nextFloat() - 0.5f));

    return source;
}

void processBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto source = makeSource();
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position, blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    reportPerFrame (state, blockSize);
}

// Per frame: one 10^x and two log10 in double, two log10 in single, three sequentially
// consistent atomic stores, on values in the ranges the engine sees.
void perSampleFloor (benchmark::State& state)
{
    constexpr int frames = 512;
    std::vector<double> boostDb (frames), envelope (frames);
    std::vector<float> inputPeak (frames), outputPeak (frames);
    juce::Random random (2);

    for (int i = 0; i < frames; ++i)
    {
        boostDb[(size_t) i] = 12.0 * random.nextDouble();
        envelope[(size_t) i] = 0.001 + 0.1 * random.nextDouble();
        inputPeak[(size_t) i] = 0.01f + 0.5f * random.nextFloat();
        outputPeak[(size_t) i] = 0.01f + 0.9f * random.nextFloat();
    }

    std::atomic<float> meterA { 0.0f }, meterB { 0.0f }, meterC { 0.0f };
    double sink = 0.0;

    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) frames; ++i)
        {
            const auto gain = std::pow (10.0, boostDb[i] * 0.05);
            sink += std::log10 (envelope[i]);
            meterA.store (20.0f * std::log10 (inputPeak[i]));
            meterB.store ((float) (20.0 * std::log10 (gain)));
            meterC.store (20.0f * std::log10 (outputPeak[i]));
        }

        benchmark::DoNotOptimize (sink);
    }

    reportPerFrame (state, frames);
}
} // namespace

BENCHMARK (processBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (perSampleFloor);

BENCHMARK_MAIN();
