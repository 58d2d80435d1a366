#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The file operations of the host tool that the C++ library has no word for, on descriptors as
    POSIX has them: Linux's own calls (SystemFilesPosix.cpp), or the C runtime's and Win32's on
    Windows (SystemFilesWindows.cpp). Names go to the system whole, as UTF-8 or UTF-16. Functions
    that return a number return -1 on failure with errno set, as POSIX does. */
namespace levelling::files
{
/** The descriptors of standard output and standard error, the same on every system. */
constexpr int standardOutput = 1;
constexpr int standardError = 2;

enum class Kind
{
    missing,
    folder,
    regularFile,
    other
};

/** What the path names, looked at without opening it; nullopt, with errno set, when that cannot
    be told. */
std::optional<Kind> kindOf (const juce::File& file);

/** A descriptor for reading a regular file. It is opened without waiting, in case the file was
    replaced by a FIFO or a device since it was looked at, and then reads as usual. Anything but
    a regular file is closed again at once and fails with errno EINVAL. */
int openRegularForReading (const juce::File& file);

/** A descriptor for writing and reading a new file, which no other file had the name of. */
int createNew (const juce::File& file);

int close (int descriptor);

/** A descriptor of the same open file for libsndfile, whether libsndfile is to close it, and
    whether it is to read and write through read, write and seek below (its virtual I/O) rather
    than through the descriptor itself. libsndfile 1.2 closes what it is given when it fails to
    open a file, even when told to leave it open, which would close ours under us and, in a
    process whose other threads open files meanwhile, a file of theirs that took its number. On
    Linux libsndfile gets a duplicate of its own. On Windows it would close the system's handle
    under the C runtime's descriptor, whose closing later would then close whichever file the
    system had given that handle meanwhile: there it goes through the calls, and holds nothing
    it could close. */
struct LentDescriptor
{
    int descriptor = -1;
    bool libraryCloses = false;
    bool throughCalls = false;
};

LentDescriptor lendToLibrary (int descriptor);

/** Marks the file open on the descriptor as being written by a live process, until the
    descriptor is closed or the process ends in any way, killed included. With wait, waits while
    another process holds the mark; without, fails at once (-1) when one does. */
int lockAsBeingWritten (int descriptor, bool wait);

/** A descriptor for taking a regular file's mark before removing it; a link is not followed. */
int openToRemove (const juce::File& file);

/** Whether the name still leads to the file open on the descriptor. */
bool namesOpenFile (const juce::File& file, int descriptor);

/** The longest file name the folder takes, in the units its system counts (bytes, or UTF-16
    units on Windows). */
int longestNameIn (const juce::File& folder);

/** Flushes the file's data to its disk. */
int syncToDisk (int descriptor);

/** Starts the writing of the file's data up to the given size to its disk, without waiting for
    it, so that syncToDisk has little left to wait for; where the system has no such call, nothing. */
void startWritingToDisk (int descriptor, juce::int64 from, juce::int64 upTo);

/** The file's size, and the descriptor's position in it. */
juce::int64 sizeOf (int descriptor);
juce::int64 positionOf (int descriptor);

/** As POSIX's read, write and lseek: read and write at the descriptor's position and move it
    past what they moved (the bytes, or -1), and seek moves it (the new position, or -1). */
juce::int64 read (int descriptor, void* buffer, size_t count);
juce::int64 write (int descriptor, const void* buffer, size_t count);
juce::int64 seek (int descriptor, juce::int64 offset, int whence);

/** Reads or writes at an offset, without moving the descriptor's position. */
juce::int64 readAt (int descriptor, void* buffer, size_t count, juce::int64 offset);
juce::int64 writeAt (int descriptor, const void* buffer, size_t count, juce::int64 offset);

/** Moves a file over its target in one step: 0, or the errno of the failure. Without mayReplace
    an existing target, even one that appeared meanwhile, is kept and the move fails with EEXIST. */
int move (const juce::File& from, const juce::File& to, bool mayReplace);

/** Deletes a file; safe to call while the process is being ended. */
void remove (const juce::String& path);

/** True when both names lead to one file, through links or different spellings. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Whether standard output or error (1 or 2) is a terminal, how many columns it shows, and a
    write of bytes to it as they are. */
bool isTerminal (int descriptor);
int terminalColumns (int descriptor);
void writeToTerminal (int descriptor, const char* bytes, size_t count);
} // namespace levelling::files
