#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "engine/OVGainCurve.h"
#include "engine/OVSoftClipper.h"
#include "params/OVParameterLayout.h"
#include "state/OVStateBlob.h"
#include "state/OVStateDocument.h"
#include "state/OVStateRestore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int latencyReportIntervalMs = 20;

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

VolmiraProcessor::VolmiraProcessor()
    : VolmiraProcessor (OVVectorMath::widest()) {}

VolmiraProcessor::VolmiraProcessor (OVVectorMath::InstructionSet instructionSet)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, ov::stateType, ov::createParameterLayout())
    , vectorMath (instructionSet)
{
    lookaheadParam = apvts.getRawParameterValue ("lookahead");
    sensitivityParam = apvts.getRawParameterValue ("sensitivity");
    inputGainParam = apvts.getRawParameterValue ("inputGain");
    outputVolumeParam = apvts.getRawParameterValue ("outputVolume");
}

VolmiraProcessor::~VolmiraProcessor()
{
    if (const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager())
        teardownLock.emplace();
}

const juce::String VolmiraProcessor::getName() const { return "Volmira"; }

void VolmiraProcessor::releaseResources() {}

double VolmiraProcessor::getTailLengthSeconds() const { return 0.0; }
bool VolmiraProcessor::acceptsMidi() const { return false; }
bool VolmiraProcessor::producesMidi() const { return false; }
bool VolmiraProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VolmiraProcessor::createEditor() { return new VolmiraEditor (*this); }
bool VolmiraProcessor::hasEditor() const { return true; }

int VolmiraProcessor::getNumPrograms() { return 1; }
int VolmiraProcessor::getCurrentProgram() { return 0; }
void VolmiraProcessor::setCurrentProgram (int) {}
const juce::String VolmiraProcessor::getProgramName (int) { return "Default"; }
void VolmiraProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void VolmiraProcessor::updateCoefficients()
{
    coefficients = OVEngineCoefficients::compute (lookaheadMs, sensitivityValue, sampleRate, delaySize);
}

void VolmiraProcessor::pushParamsToDSP()
{
    const auto lookahead = lookaheadParam->load();
    const auto sensitivity = sensitivityParam->load();
    const auto inputGain = inputGainParam->load();

    // A value that is not finite is not taken: the engine carries on with the last one.
    if (std::isfinite (lookahead) && ! sameBits (lookahead, lastLookahead))
    {
        lookaheadMs = (double) lookahead;
        updateCoefficients();
        lastLookahead = lookahead;
    }

    if (std::isfinite (sensitivity) && ! sameBits (sensitivity, lastSensitivity))
    {
        sensitivityValue = (double) sensitivity;
        updateCoefficients();
        lastSensitivity = sensitivity;
    }

    if (std::isfinite (inputGain) && ! sameBits (inputGain, lastInputGain))
    {
        inputGainDb = inputGain;
        lastInputGain = inputGain;
    }
}

void VolmiraProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    delay.prepare();
    meters.reset();
    bypass.prepare (sampleRate);
    updateCoefficients();

    // Start as if a signal 12 dB under the threshold were already playing.
    detector.reset (juce::Decibels::decibelsToGain (coefficients.thresholdDb - 12.0));
    boostSmoother.reset (OVGainCurve::boostBelowKneeDb (OVGainCurve::levelDb (detector.envelope), coefficients));

    pushParamsToDSP();

    // Preparing is not real-time work, and a host reads the latency as soon as it returns.
    latencyReporter.latency.store ((int) coefficients.lookaheadSamples);
    setLatencySamples ((int) coefficients.lookaheadSamples);
}

VolmiraProcessor::LatencyReporter::LatencyReporter (VolmiraProcessor& p) : processor (p)
{
    startTimer (latencyReportIntervalMs);
}

VolmiraProcessor::LatencyReporter::~LatencyReporter() { stopTimer(); }

void VolmiraProcessor::LatencyReporter::timerCallback()
{
    const auto published = latency.load();

    if (published > 0 && published != processor.getLatencySamples())
        processor.setLatencySamples (published);
}

//==============================================================================
void VolmiraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void VolmiraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void VolmiraProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    pushParamsToDSP();
    latencyReporter.latency.store ((int) coefficients.lookaheadSamples, std::memory_order_relaxed);

    if (const auto volume = outputVolumeParam->load(); std::isfinite (volume))
        outputVolumeDb = volume;

    // Before the first prepareToPlay there are no delay lines: the audio passes untouched.
    if (! delay.isPrepared())
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    auto* left = channels[0];
    auto* right = numChannels > 1 ? channels[1] : left;
    const auto outputGain = std::pow (10.0f, outputVolumeDb / 20.0f);
    const auto crossfading = bypass.isActive (bypassed);
    const auto inputGain = (float) juce::Decibels::decibelsToGain ((double) inputGainDb);
    OVSampleRun run;

    for (int start = 0; start < numSamples; start += OVSampleRun::capacity)
    {
        run.count = std::min (OVSampleRun::capacity, numSamples - start);
        processRun (left + start, right + start, inputGain, run);

        if (crossfading)
            bypass.mix (channels, numChannels, start, run.count, run.delayedDry, outputGain, bypassed);
    }

    // The output volume, last.
    if (! crossfading)
        buffer.applyGain (outputGain);
}

void VolmiraProcessor::processRun (float* left, float* right, float inputGain, OVSampleRun& run) noexcept
{
    const auto count = run.count;

    // The input gain, and the look-ahead delay that the audio goes through.
    delay.run (left, right, count, inputGain, (int) coefficients.lookaheadSamples, run.scaled, run.delayed, run.delayedDry);

    // The side chain, which follows the input before the delay.
    detector.run (run.scaled, count, coefficients, run.envelope);

    // The boost that the gain curve asks for, smoothed.
    OVGainCurve::findTargetBoosts (run.envelope, count, coefficients, vectorMath, run.targetBoostDb);
    boostSmoother.run (run.targetBoostDb, count, coefficients, vectorMath, run.boostDb, run.boostGain);

    // The boost and the make-up gain on the delayed audio, through the soft clipper.
    OVSoftClipper::applyGainAndClip (run.delayed, run.boostGain, count, coefficients.makeupGain, left, right);

    meters.measure (run.scaled, run.boostDb, left, right, count, vectorMath, run.inputLevelDb, run.boostReadingDb, run.outputLevelDb);
    OVMeterReadings::publish (run, inputLevelDb, boostDb, outputLevelDb);
}

//==============================================================================
void VolmiraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = apvts.copyState().createXml())
        destData = ov::stateBlob::write (*xml);
}

void VolmiraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto restored = ov::stateToRestore (data, sizeInBytes, apvts))
        apvts.replaceState (*restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolmiraProcessor();
}
