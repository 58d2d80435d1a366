#pragma once

#include "engine/OVBoostSmoother.h"
#include "engine/OVBypassCrossfade.h"
#include "engine/OVEngineCoefficients.h"
#include "engine/OVGainGlide.h"
#include "engine/OVLookaheadDelay.h"
#include "engine/OVMeterReadings.h"
#include "engine/OVSideChainDetector.h"
#include "engine/vector/OVVectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Volmira's signal chain: a look-ahead, stereo-linked upward compressor, a soft clipper and an
    output volume.

        audio: input gain -> look-ahead delay -> x boost and make-up -> soft clipper -> volume
        boost: the undelayed input -> 150 Hz high-pass -> envelope -> gain curve -> smoothing

    It knows nothing of parameters or hosts: the processor hands it finite values when they
    change. Only prepare allocates; process allocates nothing and takes no lock, and publishes the
    three meter readings once per sample. */
class OVEngine
{
public:
    /** An engine on the given instruction set (the widest this processor runs, if it cannot run
        that one) that publishes its meter readings to the given atomics, which must outlive it. */
    OVEngine (OVVectorMath::InstructionSet instructionSet, const OVMeterReadings::Targets& meterTargets) noexcept;

    /** Sizes the delay lines for a bus of numChannels channels (not real-time work), prepares
        every stage for the sample rate and starts as if a signal 12 dB under the threshold were
        already playing. The settings stay as they were set. */
    void prepare (double sampleRate, int numChannels);

    /** False until the first prepare: the audio then passes untouched. */
    bool isPrepared() const noexcept { return delay.isPrepared(); }

    /** The settings, each taken at the next block. A new look-ahead fades over 10 ms, once a
        fade under way has ended; a new gain glides over 10 ms from the block's first sample. */
    void setLookaheadMs (double lookaheadMs) noexcept;
    void setSensitivity (double sensitivity) noexcept;
    void setInputGainDb (float decibels) noexcept { inputGainDb = decibels; }
    void setOutputVolumeDb (float decibels) noexcept { outputVolumeDb = decibels; }

    /** Processes a block in place. While bypassed, or fading to or from it, the output crossfades
        to the dry input delayed by the look-ahead, while the chain keeps running. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** The look-ahead in whole samples: the latency to report. 0 before any look-ahead is set. */
    int latencySamples() const noexcept { return lookaheadSamples; }

    /** The side chain's envelope (linear) and the smoothed boost (dB) after the last sample. */
    double envelope() const noexcept { return detector.envelope; }
    double boostNowDb() const noexcept { return boostSmoother.currentBoostDb; }

    OVVectorMath::InstructionSet getInstructionSet() const noexcept { return vectorMath.getInstructionSet(); }

private:
    void processRun (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, const OVGainRamp& makeupGain, OVSampleRun& run) noexcept;
    static void applyOutputVolume (juce::AudioBuffer<float>& buffer, const OVGainRamp& outputGain) noexcept;

    // The logarithms and powers of the stages, on this engine's instruction set.
    const OVVectorMath vectorMath;
    const OVMeterReadings::Targets meterTargets;

    double sampleRate = 44100.0;

    // The settings as last taken, and what is derived from them.
    double lookaheadMs = 10.0;
    double sensitivity = 5.0;
    float inputGainDb = 0.0f;
    float outputVolumeDb = 0.0f;
    int lookaheadSamples = 0;
    OVEngineCoefficients coefficients;

    // The stages, in the order the audio meets them, each holding the state that it carries from
    // one block to the next. The gain curve and the soft clipper hold none.
    OVLookaheadDelay delay;
    OVSideChainDetector detector;
    OVBoostSmoother boostSmoother;
    OVMeterReadings meters;
    OVBypassCrossfade bypass;

    // The gains, each gliding to a new value over 10 ms from the first sample of its block.
    OVGainGlide inputGainGlide, makeupGlide, outputGainGlide;
};
