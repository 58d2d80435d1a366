#pragma once

#include <juce_core/juce_core.h>

/** A regular file opened for reading, judged by what was opened before a byte is read. A name
    that leads to a FIFO (which would wait for a writer), a device (which may never end) or a file
    larger than the caller takes is turned away, and opening never waits on it. The opening is
    the operating system's own: OVRegularFilePosix.cpp or OVRegularFileWindows.cpp. */
class OVRegularFile
{
public:
    /** Opens the file if it is a regular file of at most maxBytes; isOpen() tells. */
    OVRegularFile (const juce::File& file, juce::uint64 maxBytes);
    ~OVRegularFile();

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Reads up to count bytes: how many were read, 0 at the end of the file, or -1 on an error.
        An interrupted read is retried. */
    juce::int64 read (void* buffer, size_t count);

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (OVRegularFile)
};
