#include "TestSupport.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VOLMIRA_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VOLMIRA_SANITIZED_ALLOCATOR 1
 #endif
#endif

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void countAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

// Allocations are counted where every allocator ends up, in malloc, so that JUCE's own heap
// blocks (which bypass new) and code in the loaded plug-in are seen as well.
#if VOLMIRA_SANITIZED_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void installAllocationHook()
{
    static const auto installed = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, std::size_t) { countAllocation(); },
        [] (const volatile void*) {});
    juce::ignoreUnused (installed);
}
} // namespace
#else
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, std::size_t size)
{
    countAllocation();
    return __libc_realloc (memory, size);
}
}

namespace
{
void installAllocationHook() {}
} // namespace
#endif

namespace testing_support
{
AllocationCounter::AllocationCounter()
{
    installAllocationHook();
    allocationCount = 0;
    countingAllocations = true;
}

AllocationCounter::~AllocationCounter() { countingAllocations = false; }

int AllocationCounter::count() const { return allocationCount; }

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

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace testing_support
