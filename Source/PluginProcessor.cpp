/*
 * Connects the host's callbacks to the engine. Parameter values are polled from atomics at the
 * start of each block, so a restored state reaches the engine by the same route as a knob
 * movement. Latency travels the other way: the audio thread stores the engine's figure in an
 * atomic, and a timer passes a changed figure on to the host. prepareToPlay has to come before the
 * first block, because it gives the engine its sample rate and channel count.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/OVParameterLayout.h"
#include "params/OVParameterTable.h"
#include "state/OVStateBlob.h"
#include "state/OVStateDocument.h"
#include "state/OVStateRestore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int latencyReportIntervalMs = 20;

// Stricter than ==: 0.0f and -0.0f compare equal as numbers but differ in their sign bit, so going
// from one to the other counts as a change.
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
    , engine (instructionSet, { inputLevelDb, boostDb, outputLevelDb })
{
    // These pointers stay valid as long as apvts does. pushParamsToDSP and process dereference
    // them unchecked, so each ID must exist in the parameter layout.
    lookaheadParam = apvts.getRawParameterValue (ov::params::lookahead.id);
    sensitivityParam = apvts.getRawParameterValue (ov::params::sensitivity.id);
    inputGainParam = apvts.getRawParameterValue (ov::params::inputGain.id);
    outputVolumeParam = apvts.getRawParameterValue (ov::params::outputVolume.id);
}

VolmiraProcessor::~VolmiraProcessor()
{
    // Without a message manager there is nothing to wait for, and a thread that already holds it
    // needs no second lock. Otherwise emplace blocks until the message thread lets go.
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
void VolmiraProcessor::pushParamsToDSP()
{
    const auto lookahead = lookaheadParam->load();
    const auto sensitivity = sensitivityParam->load();
    const auto inputGain = inputGainParam->load();

    // A value that is not finite is not taken: the engine carries on with the last one.
    if (std::isfinite (lookahead) && ! sameBits (lookahead, lastLookahead))
    {
        engine.setLookaheadMs ((double) lookahead);
        lastLookahead = lookahead;
    }

    if (std::isfinite (sensitivity) && ! sameBits (sensitivity, lastSensitivity))
    {
        engine.setSensitivity ((double) sensitivity);
        lastSensitivity = sensitivity;
    }

    if (std::isfinite (inputGain) && ! sameBits (inputGain, lastInputGain))
    {
        engine.setInputGainDb (inputGain);
        lastInputGain = inputGain;
    }
}

void VolmiraProcessor::prepareToPlay (double sampleRate, int)
{
    // The engine starts from the settings it last took, then takes the parameters' own.
    engine.prepare (sampleRate, std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    pushParamsToDSP();

    // Preparing is not real-time work, and a host reads the latency as soon as it returns.
    latencyReporter.latency.store (engine.latencySamples());
    // Comes after the store above: were the host told 960 while the atomic still held 480, a timer
    // tick in between would set it back to 480.
    setLatencySamples (engine.latencySamples());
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

    // Zero, the value before anything is published, is never passed on. With 240 published and 480
    // reported, one tick reports 240 and the next finds them equal and does nothing.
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
    // Read after the push, so that it reflects settings taken for this block. Relaxed order is
    // enough because no other data is handed over with the number.
    latencyReporter.latency.store (engine.latencySamples(), std::memory_order_relaxed);

    // Sent on every block without a change check; a value that is not finite leaves the engine on
    // its previous volume.
    if (const auto volume = outputVolumeParam->load(); std::isfinite (volume))
        engine.setOutputVolumeDb (volume);

    engine.process (buffer, bypassed);
}

//==============================================================================
void VolmiraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Emptied first, so that if no XML can be made the host gets an empty block and not leftover
    // bytes.
    destData.reset();

    if (auto xml = apvts.copyState().createXml())
        destData = ov::stateBlob::write (*xml);
}

void VolmiraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // When nothing usable comes back, the current parameters stay as they are.
    if (auto restored = ov::stateToRestore (data, sizeInBytes, apvts))
        apvts.replaceState (*restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolmiraProcessor();
}
