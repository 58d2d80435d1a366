/*
 * Counts allocations per thread, through hooks where a sanitizer owns malloc and through replaced
 * malloc, calloc and realloc otherwise. Both routes end in countAllocation, which adds to the
 * thread's count only while a counter has switched it on. The flag and the count belong to the
 * thread and not to the object, so counters on one thread must not overlap: a second would reset
 * the first's count, and its end would stop the counting.
 */
#include "AllocationCounter.h"

#include <cstddef>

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

#if VOLMIRA_SANITIZED_ALLOCATOR
// The sanitizers own malloc, and call hooks on every allocation instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void installAllocationHook()
{
    // A static local, so the hooks are installed once per process however many counters are made.
    // Frees are not counted.
    static const auto installed = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, std::size_t)
        { countAllocation(); },
        [] (const volatile void*) {});
    static_cast<void> (installed);
}
} // namespace
#else
// glibc's malloc is interposed for the whole process, loaded bundles included, and passed on to
// glibc's own entry points.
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
        // Each call counts as one, even if the block shrinks or stays in place.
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
    // Installed before counting starts, so that anything this allocates stays out of the count.
    installAllocationHook();
    allocationCount = 0;
    countingAllocations = true;
}

AllocationCounter::~AllocationCounter() { countingAllocations = false; }

int AllocationCounter::count() const { return allocationCount; }
} // namespace testing_support
