#pragma once

#include "TestHelpers.h"
#include "engine/OVEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** What the engine's tests share: rates, sounds, and ways to run the engine on its own or inside
    the processor. */
namespace engine_testing
{
using testing_support::ParameterValues;

constexpr double rate44k = 44100.0;
constexpr double rate48k = 48000.0;
constexpr int fadeSamples44k = 441; // 10 ms

/** A processor prepared at the rate, with the parameters at their defaults. */
std::unique_ptr<VolmiraProcessor> makePrepared (double sampleRate = rate44k, int blockSize = 512);

/** A mix of a quiet passage, a loud one and a noise burst, different in the two channels. */
juce::AudioBuffer<float> programMaterial (int length);

/** Alternating +a, -a: after the side chain's high-pass (coefficient hpCoeff) its magnitude is
    the constant 2ac / (1 + c), so that the detector settles on the given level. */
juce::AudioBuffer<float> nyquistTone (double detectorLevelDb, double hpCoeff, int length);

/** The side-chain high-pass's coefficient for its 150 Hz corner, exp (-2 pi 150 / rate). */
double highPassCoefficient (double sampleRate);

/** A one-pole smoothing coefficient for a time constant, exp (-1 / (seconds x rate)). */
double onePoleCoefficient (double seconds, double sampleRate);

/** Processes consecutive blocks, bypassed where bypassedAt (block index) says so. */
void processWithBypass (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize, const std::function<bool (int)>& bypassedAt);

/** A parameter's new value, set before the block that starts at the given sample. */
struct ParameterChange
{
    int sample;
    const char* id;
    float value;
};

/** Processes consecutive blocks of the given size, bypassed or not, making each change before
    the block that starts at its sample; a change whose sample starts no block fails the test. */
void processWithChanges (VolmiraProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize, const std::vector<ParameterChange>& changes, bool bypassed = false);

/** The largest difference between two buffers of the same shape, over every channel. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The processor tells the host about a new latency from a timer on the message thread; false if
    the latency it reports never becomes the expected one. */
bool latencyReportArrives (const juce::AudioProcessor& processor, int expectedSamples);

/** True if every sample is finite; firstBad is then the index of the first that is not. */
bool allFinite (const juce::AudioBuffer<float>& audio, int& firstBad);

/** An engine of its own with the atomics it publishes its readings to, prepared and set as the
    processor prepares and sets it: the start from the default settings, then the given ones. */
struct EngineRig
{
    EngineRig (double sampleRate, const ParameterValues& values, OVVectorMath::InstructionSet set = OVVectorMath::widest(), int numChannels = 2);

    /** Processes a whole buffer in place, in consecutive blocks of the given size. */
    void processInBlocks (juce::AudioBuffer<float>& audio, int blockSize, bool bypassed = false);

    std::atomic<float> inputLevelDb { -96.0f }, boostDb { 0.0f }, outputLevelDb { -96.0f };
    OVEngine engine;
};
} // namespace engine_testing
