#include "TestHelpers.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* countedAllocation (std::size_t size) noexcept
{
    if (countingAllocations)
        ++allocationCount;

    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

// Every plain form of new and delete is replaced, so that whatever pairs them (the plug-in's own
// copy of the runtime included) allocates and frees through the same functions.
void* operator new (std::size_t size)
{
    if (auto* memory = countedAllocation (size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }

namespace testing_support
{
AllocationCounter::AllocationCounter()
{
    allocationCount = 0;
    countingAllocations = true;
}

AllocationCounter::~AllocationCounter() { countingAllocations = false; }

int AllocationCounter::count() const { return allocationCount; }

void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float realValue)
{
    auto* parameter = apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

float getParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    return apvts.getRawParameterValue (id)->load();
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto count = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
        processor.processBlock (block, midi);
    }
}

juce::AudioBuffer<float> makeSignal (int channels, int length, const std::function<float (int, int)>& fill)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            audio.setSample (channel, i, fill (channel, i));

    return audio;
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VOLMIRA_VST3_BUNDLE);

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}
} // namespace testing_support
