#pragma once

#include "PluginProcessor.h"
#include "TestSupport.h"

#include <functional>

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

/** Delivers messages and timer callbacks until the condition holds, and tells whether it did
    before a deadline that only a stuck program reaches. */
bool pumpMessagesUntil (const std::function<bool()>& condition);
} // namespace testing_support
