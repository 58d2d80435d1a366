/*
 * Gives tests access to the processor's parameters in real values and a way to run the message
 * queue by hand. Whole sets of values go through the single-parameter functions in the order of
 * parameterIds, and waiting for a condition is built on repeated short pumps.
 */
#include "TestHelpers.h"

#include "state/OVStateBlob.h"

namespace juce
{
// The plug-in is built without modal loops, so MessageManager::runDispatchLoopUntil is not
// there; this is the platform's dispatch step that it is made of.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{
void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float realValue)
{
    auto* parameter = apvts.getParameter (id);
    jassert (parameter != nullptr);
    // Hosts speak in values from 0 to 1, so the real value goes through the parameter's own range
    // first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

float getParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    return apvts.getRawParameterValue (id)->load();
}

ParameterValues valuesOf (VolmiraProcessor& processor)
{
    ParameterValues values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = getParameter (processor.apvts, parameterIds[i]);

    return values;
}

void setValues (VolmiraProcessor& processor, const ParameterValues& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        setParameter (processor.apvts, parameterIds[i], values[i]);
}

juce::MemoryBlock makeStateBlob (const char* text, size_t size)
{
    return ov::stateBlob::wrap (text, size);
}

void pumpMessages (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // With true the call returns at once when nothing is pending, and the short sleep keeps the
    // wait from spinning.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The condition is tested before the clock, so one that already holds returns true without any
// message being delivered.
bool pumpMessagesUntil (const std::function<bool()>& condition)
{
    constexpr int deadlineMs = 30000;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (1);
    }

    return true;
}
} // namespace testing_support
