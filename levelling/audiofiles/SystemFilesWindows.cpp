#include "SystemFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <sys/stat.h>
#include <windows.h>

namespace levelling::files
{
namespace
{
    const wchar_t* wide (const juce::String& path) { return path.toWideCharPointer(); }

    /** The errno that matches a Win32 error, for the messages strerror gives. */
    int errnoFor (DWORD error)
    {
        switch (error)
        {
            case ERROR_ALREADY_EXISTS:
            case ERROR_FILE_EXISTS:
                return EEXIST;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return ENOENT;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                return EACCES;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return ENOSPC;
            default:
                return EIO;
        }
    }

    /** The volume and index that name a file, whatever path leads to it. */
    std::optional<std::pair<DWORD, juce::uint64>> identityOf (const juce::File& file)
    {
        auto* handle = CreateFileW (wide (file.getFullPathName()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return std::nullopt;

        BY_HANDLE_FILE_INFORMATION info {};
        const auto known = GetFileInformationByHandle (handle, &info) != 0;
        CloseHandle (handle);

        if (! known)
            return std::nullopt;

        return std::pair { info.dwVolumeSerialNumber, ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow };
    }

    /** Reads or writes at an offset and puts the descriptor's position back. */
    template <typename Transfer>
    juce::int64 atOffset (int descriptor, juce::int64 offset, Transfer transfer)
    {
        const auto position = ::_lseeki64 (descriptor, 0, SEEK_CUR);

        if (position < 0 || ::_lseeki64 (descriptor, offset, SEEK_SET) < 0)
            return -1;

        const auto result = transfer();
        const auto error = errno;
        ::_lseeki64 (descriptor, position, SEEK_SET);
        errno = error;
        return result;
    }

    unsigned int clampedCount (size_t count) { return (unsigned int) juce::jmin (count, (size_t) std::numeric_limits<int>::max()); }
} // namespace

std::optional<Kind> kindOf (const juce::File& file)
{
    struct _stat64 status = {};

    if (::_wstat64 (wide (file.getFullPathName()), &status) != 0)
        return errno == ENOENT ? std::optional<Kind> (Kind::missing) : std::nullopt;

    if ((status.st_mode & _S_IFMT) == _S_IFDIR)
        return Kind::folder;

    return (status.st_mode & _S_IFMT) == _S_IFREG ? Kind::regularFile : Kind::other;
}

// Windows has no FIFOs that a name can lead to, but a device name ("CON", "COM1") opens a device:
// what was opened is judged, as on Linux.
int openRegularForReading (const juce::File& file)
{
    const auto descriptor = ::_wopen (wide (file.getFullPathName()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);

    if (descriptor < 0)
        return -1;

    struct _stat64 status = {};

    if (::_fstat64 (descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
    {
        ::_close (descriptor);
        errno = EINVAL;
        return -1;
    }

    return descriptor;
}

// Opened so that it can still be deleted while open, as on Linux: a file being written is then
// removed by a stop mid-write, once the process has closed it on its way out.
int createNew (const juce::File& file)
{
    auto* handle = CreateFileW (wide (file.getFullPathName()), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        errno = errnoFor (GetLastError());
        return -1;
    }

    const auto descriptor = ::_open_osfhandle ((intptr_t) handle, _O_RDWR | _O_BINARY);

    if (descriptor < 0)
        CloseHandle (handle);

    return descriptor;
}

int close (int descriptor) { return ::_close (descriptor); }

LentDescriptor lendToLibrary (int descriptor)
{
    return { descriptor, false, true };
}

// Windows' byte-range locks keep others from the bytes they cover, so the mark is a byte far
// beyond any file's end: the file itself stays readable, and the lock goes with the handle.
int lockAsBeingWritten (int descriptor, bool wait)
{
    OVERLAPPED where {};
    where.Offset = 0;
    where.OffsetHigh = 0x7fffffff;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);

    if (LockFileEx ((HANDLE)::_get_osfhandle (descriptor), flags, 0, 1, 0, &where) != 0)
        return 0;

    errno = EAGAIN;
    return -1;
}

int openToRemove (const juce::File& file)
{
    auto* handle = CreateFileW (wide (file.getFullPathName()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        errno = errnoFor (GetLastError());
        return -1;
    }

    BY_HANDLE_FILE_INFORMATION info {};
    const auto isRegular = GetFileInformationByHandle (handle, &info) != 0
                           && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const auto descriptor = isRegular ? ::_open_osfhandle ((intptr_t) handle, _O_RDONLY | _O_BINARY) : -1;

    if (descriptor < 0)
    {
        CloseHandle (handle);
        errno = EINVAL;
    }

    return descriptor;
}

bool namesOpenFile (const juce::File& file, int descriptor)
{
    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileInformationByHandle ((HANDLE)::_get_osfhandle (descriptor), &info) == 0)
        return false;

    const auto named = identityOf (file);
    return named.has_value() && *named == std::pair { info.dwVolumeSerialNumber, ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow };
}

// NTFS, exFAT and FAT with long names all take 255 UTF-16 units.
int longestNameIn (const juce::File&) { return 255; }

int syncToDisk (int descriptor) { return ::_commit (descriptor); }

void startWritingToDisk (int, juce::int64, juce::int64) {}

juce::int64 sizeOf (int descriptor) { return ::_filelengthi64 (descriptor); }

juce::int64 positionOf (int descriptor) { return ::_telli64 (descriptor); }

juce::int64 read (int descriptor, void* buffer, size_t count) { return ::_read (descriptor, buffer, clampedCount (count)); }

juce::int64 write (int descriptor, const void* buffer, size_t count) { return ::_write (descriptor, buffer, clampedCount (count)); }

juce::int64 seek (int descriptor, juce::int64 offset, int whence) { return ::_lseeki64 (descriptor, offset, whence); }

juce::int64 readAt (int descriptor, void* buffer, size_t count, juce::int64 offset)
{
    return atOffset (descriptor, offset, [&]
                     { return (juce::int64)::_read (descriptor, buffer, clampedCount (count)); });
}

juce::int64 writeAt (int descriptor, const void* buffer, size_t count, juce::int64 offset)
{
    return atOffset (descriptor, offset, [&]
                     { return (juce::int64)::_write (descriptor, buffer, clampedCount (count)); });
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target, in one step.
int move (const juce::File& from, const juce::File& to, bool mayReplace)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (mayReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW (wide (from.getFullPathName()), wide (to.getFullPathName()), flags) != 0 ? 0 : errnoFor (GetLastError());
}

void remove (const juce::String& path) { DeleteFileW (wide (path)); }

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a), second = identityOf (b);
    return first && second ? *first == *second : a == b;
}

// The line redrawn in place needs the console to take VT sequences, which Windows 10 does once asked.
bool isTerminal (int descriptor)
{
    const auto handle = (HANDLE)::_get_osfhandle (descriptor);
    DWORD mode = 0;

    return ::_isatty (descriptor) != 0 && GetConsoleMode (handle, &mode) != 0
           && SetConsoleMode (handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns (int descriptor)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    const auto handle = (HANDLE)::_get_osfhandle (descriptor);

    if (GetConsoleScreenBufferInfo (handle, &info) == 0)
        return 80;

    return juce::jmax (1, (int) (info.srWindow.Right - info.srWindow.Left + 1));
}

void writeToTerminal (int descriptor, const char* bytes, size_t count) { ::_write (descriptor, bytes, clampedCount (count)); }
} // namespace levelling::files
