/*
 * Opens the file first and judges the descriptor with fstat, so what was checked is what read
 * uses, even if the name comes to lead elsewhere.
 */
#include "state/OVRegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OVRegularFile::OVRegularFile (const juce::File& file, juce::uint64 maxBytes)
{
    // O_NONBLOCK lets a FIFO open without a writer, so that fstat can turn it away.
    const auto opened = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (opened < 0)
        return;

    struct stat info;

    if (::fstat (opened, &info) == 0 && S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= maxBytes)
        descriptor = opened;
    else
        ::close (opened);
}

OVRegularFile::~OVRegularFile()
{
    if (isOpen())
        ::close (descriptor);
}

juce::int64 OVRegularFile::read (void* buffer, size_t count)
{
    for (;;)
    {
        const auto result = ::read (descriptor, buffer, count);

        if (result >= 0 || errno != EINTR)
            return (juce::int64) result;
    }
}
