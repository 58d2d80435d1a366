/*
 * Wraps each file operation in one or a few system calls on plain descriptors, and keeps no state
 * of its own. Failures travel through errno, so a caller has to read it before making another
 * call. The functions that open a file judge what they opened by fstat on the descriptor, not by
 * the name, which may lead elsewhere by then. Descriptors opened here carry O_CLOEXEC, so a
 * program started by exec does not inherit them.
 */
#include "SystemFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace levelling::files
{
std::optional<Kind> kindOf (const juce::File& file)
{
    struct stat status = {};

    // ENOTDIR means a parent in the path is not a folder, as in "a.wav/b" where a.wav is a file,
    // so nothing can exist there. Other failures, such as a folder that may not be searched, leave
    // the answer open.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional<Kind> (Kind::missing) : std::nullopt;

    if (S_ISDIR (status.st_mode))
        return Kind::folder;

    return S_ISREG (status.st_mode) ? Kind::regularFile : Kind::other;
}

int openRegularForReading (const juce::File& file)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return -1;

    struct stat status = {};
    const auto isRegular = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode);
    const auto flags = ::fcntl (descriptor, F_GETFL);

    // O_NONBLOCK was needed only to keep open from waiting on a FIFO. The other status flags are
    // written back unchanged.
    if (! isRegular || flags < 0 || ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (descriptor);
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }

    return descriptor;
}

int createNew (const juce::File& file)
{
    // O_EXCL makes the check and the creation one step, and fails with EEXIST even on a dangling
    // link. The umask narrows 0666, so 022 gives 0644.
    return ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int close (int descriptor) { return ::close (descriptor); }

LentDescriptor lendToLibrary (int descriptor)
{
    // The duplicate shares its file position with the original, so reads through either move both.
    // If fcntl fails, the descriptor lent is -1.
    return { ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0), true };
}

// flock's lock belongs to the open file, and the kernel drops it with the last descriptor.
int lockAsBeingWritten (int descriptor, bool wait)
{
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return 0;

        // A signal can interrupt the wait, which then starts again. A mark held elsewhere ends the
        // loop here when not waiting.
        if (errno != EINTR)
            return -1;
    }
}

int openToRemove (const juce::File& file)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (descriptor < 0)
        return -1;

    struct stat status = {};

    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (descriptor);
        errno = EINVAL;
        return -1;
    }

    return descriptor;
}

bool namesOpenFile (const juce::File& file, int descriptor)
{
    struct stat named = {}, open = {};
    // With lstat, a link put in the file's place does not count as the file, even if it leads
    // there. An inode number is unique only within its device, so both are compared.
    return ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0 && ::fstat (descriptor, &open) == 0
           && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

int longestNameIn (const juce::File& folder)
{
    const auto longest = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no limit, and both become 255.
    return longest > 0 ? (int) std::min (longest, 4096L) : 255;
}

int syncToDisk (int descriptor) { return ::fsync (descriptor); }

void startWritingToDisk (int descriptor, juce::int64 from, juce::int64 upTo)
{
#if defined(__linux__)
    // A length of 0 would mean everything up to the end of the file, so an empty range must not
    // reach the call.
    if (upTo > from)
        ::sync_file_range (descriptor, (off64_t) from, (off64_t) (upTo - from), SYNC_FILE_RANGE_WRITE);
#else
    juce::ignoreUnused (descriptor, from, upTo);
#endif
}

juce::int64 sizeOf (int descriptor)
{
    struct stat status = {};
    return ::fstat (descriptor, &status) == 0 ? (juce::int64) status.st_size : -1;
}

juce::int64 positionOf (int descriptor) { return ::lseek (descriptor, 0, SEEK_CUR); }

juce::int64 read (int descriptor, void* buffer, size_t count) { return ::read (descriptor, buffer, count); }

juce::int64 write (int descriptor, const void* buffer, size_t count) { return ::write (descriptor, buffer, count); }

juce::int64 seek (int descriptor, juce::int64 offset, int whence) { return ::lseek (descriptor, (off_t) offset, whence); }

juce::int64 readAt (int descriptor, void* buffer, size_t count, juce::int64 offset) { return ::pread (descriptor, buffer, count, offset); }

juce::int64 writeAt (int descriptor, const void* buffer, size_t count, juce::int64 offset)
{
    return ::pwrite (descriptor, buffer, count, offset);
}

int move (const juce::File& from, const juce::File& to, bool mayReplace)
{
    const auto source = from.getFullPathName(), target = to.getFullPathName();
    const auto result = mayReplace ? ::rename (source.toRawUTF8(), target.toRawUTF8())
                                   : ::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, target.toRawUTF8(), RENAME_NOREPLACE);
    return result == 0 ? 0 : errno;
}

void remove (const juce::String& path) { ::unlink (path.toRawUTF8()); }

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first = {}, second = {};

    // stat follows links. If either file cannot be looked at, only the paths are left to compare.
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;

    return a == b;
}

bool isTerminal (int descriptor) { return ::isatty (descriptor) == 1; }

int terminalColumns (int descriptor)
{
    winsize size {};
    // A terminal may report a width of 0 when its size was never set, and this also counts as
    // unknown.
    return ::ioctl (descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
}

void writeToTerminal (int descriptor, const char* bytes, size_t count)
{
    [[maybe_unused]] const auto written = ::write (descriptor, bytes, count);
}
} // namespace levelling::files
