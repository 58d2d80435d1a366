#pragma once

#include "PluginProcessor.h"
#include "TestSupport.h"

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

/** The real values of the processor's four parameters. */
ParameterValues valuesOf (VolmiraProcessor& processor);

/** Sets the processor's four parameters to real values, as a host would. */
void setValues (VolmiraProcessor& processor, const ParameterValues& values);

/** A state blob as the processor writes one: magic, length, the given bytes of XML text and a
    zero byte. */
juce::MemoryBlock makeStateBlob (const char* text, size_t size);

/** Delivers the messages and timer callbacks that are due on the message thread, for a while. */
void pumpMessages (int milliseconds);
} // namespace testing_support
