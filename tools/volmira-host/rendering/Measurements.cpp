#include "Measurements.h"

#include "Renderer.h"

#include <cmath>

namespace host
{
namespace
{
    constexpr double curveSampleRate = 48000.0;
    constexpr double toneHz = 1000.0;
    constexpr double holdSeconds = 2.5;
    // The envelope starts 12 dB under the threshold, and takes a while to fall from there to the
    // quietest tone; the next steps start from the one before.
    constexpr double leadInSeconds = 6.0;
    constexpr double measuredSeconds = 0.25;
    constexpr int quietestDb = -60, loudestDb = 0;
    constexpr double measuredFloorDb = -200.0;
} // namespace

double peakDb (const juce::AudioBuffer<float>& audio, int start, int length, double floorDb)
{
    auto peak = 0.0f;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, start, length));

    return juce::Decibels::gainToDecibels ((double) peak, floorDb);
}

juce::AudioBuffer<float> makeDemoPassage()
{
    constexpr int sectionLength = (int) demoSampleRate * 2;
    juce::AudioBuffer<float> audio (2, 2 * sectionLength);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto amplitude = i < sectionLength ? 0.03f : 0.5f;
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / demoSampleRate);

        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, value);
    }

    return audio;
}

std::vector<CurvePoint> measureTransferCurve (Renderer& renderer)
{
    // The tone rises a step at a time, so each level starts from the one just below it. The
    // plug-in links its channels, so one channel shows what two identical ones would.
    const auto hold = (int) (holdSeconds * curveSampleRate);
    const auto leadIn = (int) (leadInSeconds * curveSampleRate);
    const auto measured = (int) (measuredSeconds * curveSampleRate);
    const auto steps = loudestDb - quietestDb + 1;
    juce::AudioBuffer<float> tones (1, leadIn + steps * hold);

    for (int i = 0; i < tones.getNumSamples(); ++i)
    {
        const auto step = std::max (0, (i - leadIn) / hold);
        const auto amplitude = std::pow (10.0, (quietestDb + step) / 20.0);
        tones.setSample (0, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * toneHz * i / curveSampleRate)));
    }

    const auto output = renderer.render (tones, curveSampleRate);
    std::vector<CurvePoint> curve;

    for (int step = 0; step < steps; ++step)
    {
        const auto start = leadIn + (step + 1) * hold - measured;
        curve.push_back ({ peakDb (tones, start, measured, measuredFloorDb), peakDb (output, start, measured, measuredFloorDb) });
    }

    return curve;
}

LevelTrace traceLevels (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double sampleRate, double windowSeconds)
{
    LevelTrace trace { windowSeconds, {} };
    const auto window = std::max (1, (int) std::lround (windowSeconds * sampleRate));

    for (int start = 0; start + window <= input.getNumSamples(); start += window)
        trace.windows.push_back ({ peakDb (input, start, window, measuredFloorDb), peakDb (output, start, window, measuredFloorDb) });

    return trace;
}
} // namespace host
