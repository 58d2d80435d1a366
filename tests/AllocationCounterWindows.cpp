#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <windows.h>

// The C runtime's malloc lives in a DLL and cannot be interposed. A test program links everything
// statically instead, and the linker sends the calls to malloc, calloc and realloc here
// (-Wl,--wrap, in tests/CMakeLists.txt), and these on to the C runtime's.
// Which thread counts is kept by its ID rather than in a thread_local: MinGW emulates those with
// storage it allocates on a thread's first use, which would come back here.
namespace
{
constexpr DWORD nobody = 0; // no thread has the ID 0
std::atomic<DWORD> countingThread { nobody };
std::atomic<int> allocationCount { 0 };

void countAllocation() noexcept
{
    if (countingThread.load (std::memory_order_relaxed) == ::GetCurrentThreadId())
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);

    void* __wrap_malloc (std::size_t size)
    {
        countAllocation();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __real_calloc (count, size);
    }

    void* __wrap_realloc (void* memory, std::size_t size)
    {
        countAllocation();
        return __real_realloc (memory, size);
    }
}

namespace testing_support
{
AllocationCounter::AllocationCounter()
{
    allocationCount = 0;
    countingThread = ::GetCurrentThreadId();
}

AllocationCounter::~AllocationCounter() { countingThread = nobody; }

int AllocationCounter::count() const { return allocationCount; }
} // namespace testing_support
