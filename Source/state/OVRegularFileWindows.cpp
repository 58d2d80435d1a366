#include "state/OVRegularFile.h"

#include <fcntl.h>
#include <io.h>
#include <limits>
#include <sys/stat.h>

// Windows has no FIFOs that a name can lead to, but a device name ("CON", "COM1") opens a device:
// it is judged by what was opened, as elsewhere. Names are passed as UTF-16, so every path opens.
OVRegularFile::OVRegularFile (const juce::File& file, juce::uint64 maxBytes)
{
    const auto opened = ::_wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);

    if (opened < 0)
        return;

    struct _stat64 info;

    if (::_fstat64 (opened, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG && (juce::uint64) info.st_size <= maxBytes)
        descriptor = opened;
    else
        ::_close (opened);
}

OVRegularFile::~OVRegularFile()
{
    if (isOpen())
        ::_close (descriptor);
}

juce::int64 OVRegularFile::read (void* buffer, size_t count)
{
    // The C runtime reads at most INT_MAX bytes at a time.
    return ::_read (descriptor, buffer, (unsigned int) juce::jmin (count, (size_t) std::numeric_limits<int>::max()));
}
