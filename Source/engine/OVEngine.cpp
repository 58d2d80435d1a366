#include "engine/OVEngine.h"

#include "engine/OVDecibels.h"
#include "engine/OVGainCurve.h"
#include "engine/OVSoftClipper.h"

#include <algorithm>

OVEngine::OVEngine (OVVectorMath::InstructionSet instructionSet, const OVMeterReadings::Targets& targets) noexcept
    : vectorMath (instructionSet), meterTargets (targets)
{
}

void OVEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    delay.prepare (numChannels, sampleRate);
    detector.prepare (sampleRate);
    boostSmoother.prepare (sampleRate);
    meters.reset();
    bypass.prepare (sampleRate);
    lookaheadSamples = OVLookaheadDelay::samplesFor (lookaheadMs, sampleRate);
    coefficients = OVEngineCoefficients::forSensitivity (sensitivity);

    // Start as if a signal 12 dB under the threshold were already playing.
    detector.reset (ov::decibelsToGain (coefficients.thresholdDb - 12.0));
    boostSmoother.reset (OVGainCurve::boostBelowKneeDb (OVGainCurve::levelDb (detector.envelope), coefficients));

    for (auto* glide : { &inputGainGlide, &makeupGlide, &outputGainGlide })
        glide->prepare (sampleRate);
}

void OVEngine::setLookaheadMs (double newLookaheadMs) noexcept
{
    lookaheadMs = newLookaheadMs;
    lookaheadSamples = OVLookaheadDelay::samplesFor (lookaheadMs, sampleRate);
}

void OVEngine::setSensitivity (double newSensitivity) noexcept
{
    sensitivity = newSensitivity;
    coefficients = OVEngineCoefficients::forSensitivity (sensitivity);
}

void OVEngine::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // Decaying filter and envelope states must never fall into slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (! isPrepared() || numChannels == 0 || numSamples == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto inputGain = inputGainGlide.towards ((float) ov::decibelsToGain ((double) inputGainDb), numSamples);
    const auto makeupGain = makeupGlide.towards (coefficients.makeupGain, numSamples);
    const auto outputGain = outputGainGlide.towards (ov::decibelsToGainSingle (outputVolumeDb), numSamples);
    const auto crossfading = bypass.isActive (bypassed);
    OVSampleRun run;

    for (int start = 0; start < numSamples; start += OVSampleRun::capacity)
    {
        run.count = std::min (OVSampleRun::capacity, numSamples - start);
        processRun (channels, numChannels, start, inputGain.forRunAt (start), makeupGain.forRunAt (start), run);

        // The crossfade applies the output volume to its processed share.
        if (crossfading)
            bypass.mix (channels, numChannels, start, run.count, run.delayedDry, outputGain.forRunAt (start), bypassed);
    }

    if (! crossfading)
        applyOutputVolume (buffer, outputGain);
}

void OVEngine::processRun (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, const OVGainRamp& makeupGain, OVSampleRun& run) noexcept
{
    const auto count = run.count;
    auto* left = channels[0] + start;
    auto* right = numChannels > 1 ? channels[1] + start : left;

    // The input gain, and the look-ahead delay that the audio goes through.
    delay.run (channels, numChannels, start, inputGain, lookaheadSamples, run);

    // The boost, from the input before the delay: high-pass and envelope, gain curve, smoothing.
    detector.run (run.scaled, count, run.envelope);
    OVGainCurve::findTargetBoosts (run.envelope, count, coefficients, vectorMath, run.targetBoostDb);
    boostSmoother.run (run.targetBoostDb, count, vectorMath, run.boostDb, run.boostGain);

    // The delayed audio times the boost and the make-up gain, through the soft clipper.
    OVSoftClipper::applyGainAndClip (run.delayed, run.boostGain, count, makeupGain, left, right);

    meters.measure (run.scaled, run.boostDb, left, right, count, vectorMath, run.inputLevelDb, run.boostReadingDb, run.outputLevelDb);
    OVMeterReadings::publish (run, meterTargets);
}

void OVEngine::applyOutputVolume (juce::AudioBuffer<float>& buffer, const OVGainRamp& outputGain) noexcept
{
    // A steady volume of 0 dB leaves the buffer untouched.
    if (outputGain.isSteady())
        buffer.applyGain ((float) outputGain.to);
    else
        outputGain.applyTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
