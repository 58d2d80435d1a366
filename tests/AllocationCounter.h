#pragma once

namespace testing_support
{
/** Counts the heap allocations (malloc and everything built on it, new included) made on the
    calling thread while it lives, JUCE's own heap blocks (which bypass new) included. On Linux it
    sees into a loaded plug-in bundle as well. How malloc is reached is the system's own:
    AllocationCounterPosix.cpp or AllocationCounterWindows.cpp. */
struct AllocationCounter
{
    AllocationCounter();
    ~AllocationCounter();
    int count() const;
};
} // namespace testing_support
