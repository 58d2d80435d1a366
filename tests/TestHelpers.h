#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Read-only view of the engine's derived values and running state. */
struct VolmiraProcessorProbe
{
    explicit VolmiraProcessorProbe (const VolmiraProcessor& p) : processor (p) {}

    double lookaheadSamples() const { return processor.lookaheadSamples; }
    double thresholdDb() const { return processor.thresholdDb; }
    double ratio() const { return processor.ratio; }
    double makeupGain() const { return processor.makeupGain; }
    double kneeStartDb() const { return processor.kneeStartDb; }
    double hpCoeff() const { return processor.hpCoeff; }
    double attackCoeff() const { return processor.attackCoeff; }
    double releaseCoeff() const { return processor.releaseCoeff; }
    double releaseMidCoeff() const { return processor.releaseMidCoeff; }
    double releaseFastCoeff() const { return processor.releaseFastCoeff; }
    double envelope() const { return processor.envelope; }
    double currentBoostDb() const { return processor.currentBoostDb; }

    const VolmiraProcessor& processor;
};

namespace testing_support
{
/** Sets a parameter of the processor to a real (not normalised) value, as a host would. */
void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float realValue);

/** The real value of a parameter. */
float getParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id);

/** A state blob as the processor writes one: magic, length, the given bytes of XML text and a
    zero byte. */
juce::MemoryBlock makeStateBlob (const char* text, size_t size);

/** Processes a whole buffer in place, in consecutive blocks of the given size. */
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize);

/** A buffer of the given size whose samples come from fill (channel, index). */
juce::AudioBuffer<float> makeSignal (int channels, int length, const std::function<float (int, int)>& fill);

/** Counts the heap allocations (malloc and everything built on it, new included) made on the
    calling thread while it lives, in the loaded plug-in bundle as well. */
struct AllocationCounter
{
    AllocationCounter();
    ~AllocationCounter();
    int count() const;
};

/** Loads the built plug-in bundle through JUCE's VST3 hosting, as a DAW does. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 44100.0, int blockSize = 512);
} // namespace testing_support
