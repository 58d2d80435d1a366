#pragma once

#include "engine/OVEngine.h"
#include "engine/vector/OVVectorMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

/** Volmira's audio processor, the framework's adapter around the engine (OVEngine): identity,
    buses, the four parameters, the saved state, the editor and the latency, with the engine's
    three live meter readings for the editor. */
class VolmiraProcessor : public juce::AudioProcessor
{
public:
    VolmiraProcessor();

    /** A processor whose engine's vector math runs on the given instruction set (or on the
        widest, if this processor cannot run that one), for tests that compare the sets. The
        plug-in's processors run on the widest. */
    explicit VolmiraProcessor (OVVectorMath::InstructionSet instructionSet);

    ~VolmiraProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the engine keeps running, and the output fades to the input delayed
        by the reported latency, so that a bypassed track stays in time with the others. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Brings changed parameter values into the engine; recomputes derived values only for
        parameters whose bit pattern changed since the last call. */
    void pushParamsToDSP();

private:
    /** Holds the message thread between messages while a processor destroyed on another thread
        (an LV2 host's, say) takes its members down: the parameter state's timer and the latency
        reporter's call back on the message thread, and a timer must not go while a callback of
        it may be under way. Declared first, so that it is let go last. */
    std::optional<juce::MessageManagerLock> teardownLock;

public:
    /** The four parameters and their state tree ("Parameters" with one "PARAM" per parameter). */
    juce::AudioProcessorValueTreeState apvts;

    /** Meter readings in dB, written once per sample by the audio thread: the input and output
        peak-hold levels of the louder channel (floor -96) and the boost without make-up. */
    std::atomic<float> boostDb { 0.0f };
    std::atomic<float> inputLevelDb { -96.0f };
    std::atomic<float> outputLevelDb { -96.0f };

private:
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    // The signal chain, which publishes its readings to the three above.
    OVEngine engine;

    std::atomic<float>* lookaheadParam = nullptr;
    std::atomic<float>* sensitivityParam = nullptr;
    std::atomic<float>* inputGainParam = nullptr;
    std::atomic<float>* outputVolumeParam = nullptr;

    float lastLookahead = 0.0f;
    float lastSensitivity = 0.0f;
    float lastInputGain = 0.0f;

    /** Tells the host about a latency that the audio thread has published. Telling it on the
        audio thread would post a message there, which locks and may allocate. */
    struct LatencyReporter : private juce::Timer
    {
        explicit LatencyReporter (VolmiraProcessor& p);
        ~LatencyReporter() override;
        void timerCallback() override;

        VolmiraProcessor& processor;
        std::atomic<int> latency { 0 };
    };

    // Declared last, so that its timer stops before anything it reads goes.
    LatencyReporter latencyReporter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolmiraProcessor)
};
