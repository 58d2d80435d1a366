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
    delay.prepare (std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()), sampleRate);
    meters.reset();
    bypass.prepare (sampleRate);
    updateCoefficients();

    // Start as if a signal 12 dB under the threshold were already playing.
    detector.reset (juce::Decibels::decibelsToGain (coefficients.thresholdDb - 12.0));
    boostSmoother.reset (OVGainCurve::boostBelowKneeDb (OVGainCurve::levelDb (detector.envelope), coefficients));

    pushParamsToDSP();

    for (auto* glide : { &inputGainGlide, &makeupGlide, &outputGainGlide })
        glide->reset();

    // Preparing is not real-time work, and a host reads the latency as soon as it returns.
    latencyReporter.latency.store ((int) coefficients.lookaheadSamples);
    setLatencySamples ((int) coefficients.lookaheadSamples);
}

VolmiraProcessor::LatencyReporter::LatencyReporter (VolmiraProcessor& p)
    : processor (p)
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

    if (numChannels == 0 || numSamples == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto inputGain = inputGainGlide.towards ((float) juce::Decibels::decibelsToGain ((double) inputGainDb), numSamples);
    const auto makeupGain = makeupGlide.towards (coefficients.makeupGain, numSamples);
    const auto outputGain = outputGainGlide.towards (std::pow (10.0f, outputVolumeDb / 20.0f), numSamples);
    const auto crossfading = bypass.isActive (bypassed);
    OVSampleRun run;

    for (int start = 0; start < numSamples; start += OVSampleRun::capacity)
    {
        run.count = std::min (OVSampleRun::capacity, numSamples - start);
        processRun (channels, numChannels, start, inputGain.forRunAt (start), makeupGain.forRunAt (start), run);

        if (crossfading)
            bypass.mix (channels, numChannels, start, run.count, run.delayedDry, outputGain.forRunAt (start), bypassed);
    }

    // The output volume, last.
    if (! crossfading)
        applyOutputGain (buffer, outputGain);
}

void VolmiraProcessor::processRun (float* const* channels, int numChannels, int start, const OVGainRamp& inputGain, const OVGainRamp& makeupGain, OVSampleRun& run) noexcept
{
    const auto count = run.count;
    auto* left = channels[0] + start;
    auto* right = numChannels > 1 ? channels[1] + start : left;

    // The input gain, and the look-ahead delay that the audio goes through.
    delay.run (channels, numChannels, start, inputGain, (int) coefficients.lookaheadSamples, run);

    // The side chain, which follows the input before the delay.
    detector.run (run.scaled, count, coefficients, run.envelope);

    // The boost that the gain curve asks for, smoothed.
    OVGainCurve::findTargetBoosts (run.envelope, count, coefficients, vectorMath, run.targetBoostDb);
    boostSmoother.run (run.targetBoostDb, count, coefficients, vectorMath, run.boostDb, run.boostGain);

    // The boost and the make-up gain on the delayed audio, through the soft clipper.
    OVSoftClipper::applyGainAndClip (run.delayed, run.boostGain, count, makeupGain, left, right);

    meters.measure (run.scaled, run.boostDb, left, right, count, vectorMath, run.inputLevelDb, run.boostReadingDb, run.outputLevelDb);
    OVMeterReadings::publish (run, inputLevelDb, boostDb, outputLevelDb);
}

void VolmiraProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer, const OVGainRamp& outputGain) noexcept
{
    // A steady volume of 0 dB leaves the buffer untouched.
    if (outputGain.isSteady())
        buffer.applyGain ((float) outputGain.from);
    else
        outputGain.applyTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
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
