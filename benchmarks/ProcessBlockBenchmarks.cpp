// processBlock, and the engine called directly beside it (the processor's own share is the
// difference), against two floors measured in the same run: perSampleFloor, the per-sample
// transcendental functions and meter stores of the algorithm evaluated one sample at a time with
// the scalar C library, and meterStoresOnly, the three sequentially consistent meter stores per
// sample alone, which no implementation that publishes its meters per sample can go below. Also
// silence, and one tick of the editor's meter timer with the full repaint it causes.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "engine/OVEngine.h"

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

// One second of music-like stereo material: a chord with noise whose level moves between about
// -40 and -10 dB in phrases, so the compressor raises it by changing amounts, through the knee and
// past the threshold.
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source (2, (int) sampleRate);
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto level = std::pow (10.0, (-25.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 1.3 * t)) / 20.0);
            const auto chord = std::sin (0.02 * i * (channel + 1)) + 0.5 * std::sin (0.0503 * i) + 0.25 * std::sin (0.0751 * i);
            source.setSample (channel, i, (float) (level * chord) + 0.005f * (random.nextFloat() - 0.5f));
        }
    }

    return source;
}

/** Processes the source over and over in blocks of the given size, each with process (block). */
template <typename Process>
void runBlocks (benchmark::State& state, const juce::AudioBuffer<float>& source, int blockSize, Process&& process)
{
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position, blockSize);

        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    reportPerFrame (state, blockSize);
}

/** The processor over the source, as a host calls it. */
void runBlocks (benchmark::State& state, VolmiraProcessor& processor, const juce::AudioBuffer<float>& source, int blockSize)
{
    juce::MidiBuffer midi;
    runBlocks (state, source, blockSize, [&] (juce::AudioBuffer<float>& block)
               { processor.processBlock (block, midi); });
}

void processBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto source = makeSource();
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    runBlocks (state, processor, source, blockSize);
}

/** The engine on its own, without the processor's parameter reads and latency report, at the
    parameters' defaults. */
void engineProcess (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto source = makeSource();
    std::atomic<float> inputLevelDb { -96.0f }, boostDb { 0.0f }, outputLevelDb { -96.0f };
    OVEngine engine (OVVectorMath::widest(), { inputLevelDb, boostDb, outputLevelDb });
    engine.prepare (sampleRate, 2);
    engine.setLookaheadMs (10.0);
    engine.setSensitivity (5.0);
    runBlocks (state, source, blockSize, [&] (juce::AudioBuffer<float>& block)
               { engine.process (block, false); });
}

// Silence for as long as the benchmark runs (minutes of audio): the detector and the boost decay
// all the way, through the range where unflushed denormals would be slow.
void silenceFromFreshStart (benchmark::State& state)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> silence (2, (int) sampleRate);
    silence.clear();
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    runBlocks (state, processor, silence, blockSize);
}

void silenceAfterMusic (benchmark::State& state)
{
    constexpr int blockSize = 512;
    auto music = makeSource();
    juce::AudioBuffer<float> silence (2, (int) sampleRate);
    silence.clear();
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    processor.processBlock (music, midi);
    runBlocks (state, processor, silence, blockSize);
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
// The three per-sample meter stores of the engine and nothing else: the limit of any engine that
// publishes its meters once per sample.
void meterStoresOnly (benchmark::State& state)
{
    constexpr int frames = 512;
    std::vector<float> inputDb (frames), boostDb (frames), outputDb (frames);
    juce::Random random (3);

    for (int i = 0; i < frames; ++i)
    {
        inputDb[(size_t) i] = -40.0f * random.nextFloat();
        boostDb[(size_t) i] = 12.0f * random.nextFloat();
        outputDb[(size_t) i] = -30.0f * random.nextFloat();
    }

    std::atomic<float> meterA { 0.0f }, meterB { 0.0f }, meterC { 0.0f };

    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) frames; ++i)
        {
            meterA.store (inputDb[i]);
            meterB.store (boostDb[i]);
            meterC.store (outputDb[i]);
        }
    }

    reportPerFrame (state, frames);
}

/** One tick of the editor's meter timer, which reads a meter and repaints the whole window,
    and the repaint itself: the editor and all its children painted into an image. */
void editorTick (benchmark::State& state)
{
    const auto presetsOpen = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    VolmiraEditor editor (processor);

    if (presetsOpen)
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "PRESETS")
                button->onClick();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    float reading = -30.0f;

    for (auto _ : state)
    {
        // A moving meter, as during playback.
        reading = reading > 0.0f ? -30.0f : reading + 0.5f;
        processor.boostDb.store (reading + 30.0f);
        editor.timerCallback();

        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    state.counters["width"] = editor.getWidth();
}
} // namespace

BENCHMARK (processBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (engineProcess)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (perSampleFloor);
BENCHMARK (meterStoresOnly);
BENCHMARK (silenceFromFreshStart);
BENCHMARK (silenceAfterMusic);
BENCHMARK (editorTick)->ArgName ("presetsOpen")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
