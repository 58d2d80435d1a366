#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace host
{
class Renderer;

constexpr double demoSampleRate = 44100.0;

/** Two seconds of a quiet 220 Hz tone that the compressor raises, then two seconds of a loud one
    that it leaves alone apart from the make-up gain and the clipper; stereo at demoSampleRate. */
juce::AudioBuffer<float> makeDemoPassage();

/** The highest sample magnitude over all channels in the given range, in dB, floorDb for silence. */
double peakDb (const juce::AudioBuffer<float>& audio, int start, int length, double floorDb);

/** One point of the static transfer curve: a steady tone's peak level going in and coming out. */
struct CurvePoint
{
    double inputDb = 0.0;
    double outputDb = 0.0;
};

/** Steady 1 kHz tones from -60 to 0 dBFS in steps of 1 dB, each held until the plug-in has
    settled (2.5 s at 48 kHz, the first longer) and measured by its peaks over the last quarter second, rendered in
    one pass through the renderer as it is set up. */
std::vector<CurvePoint> measureTransferCurve (Renderer& renderer);

/** The peak level of the input and of the output in consecutive windows of the given length. */
struct LevelTrace
{
    double windowSeconds = 0.0;
    std::vector<CurvePoint> windows;
};

LevelTrace traceLevels (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double sampleRate, double windowSeconds);
} // namespace host
