#include "PendingFiles.h"

#include "FileError.h"
#include "SystemFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace levelling
{
namespace
{
    // Guards the set and every move into place, so that a signal sees a file either pending or
    // in place, never half-way.
    std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::set<juce::String>& pending()
    {
        static std::set<juce::String> files;
        return files;
    }

    constexpr int hexDigits = 16;
    const juce::String temporarySuffix (".part");

    /** The name's first characters that fit in as many bytes of UTF-8, and as many UTF-16 units,
        as given (whichever the folder's system counts), never half a character. */
    juce::String fitted (const juce::String& name, int units)
    {
        auto cut = name;

        while (cut.isNotEmpty() && ((int) cut.getNumBytesAsUTF8() > units || (int) cut.toUTF16().length() > units))
            cut = cut.dropLastCharacters (1);

        return cut;
    }

    juce::String hiddenNameBeside (const juce::File& target)
    {
        const auto random = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', hexDigits);
        const auto room = files::longestNameIn (target.getParentDirectory()) - (2 + hexDigits + temporarySuffix.length());
        return "." + fitted (target.getFileName(), room) + "." + random + temporarySuffix;
    }

    std::set<juce::String>& foldersSwept()
    {
        static std::set<juce::String> folders;
        return folders;
    }

    juce::StringArray& removedLeftovers()
    {
        static juce::StringArray removed;
        return removed;
    }

    /** Removes the file if no live process marks it as being written. The mark is taken before
        the name is checked again, so a file that a render has only just created, and not yet
        marked, is left to it: that render finds its name gone and creates another. */
    bool removeIfLeftBehind (const juce::File& file)
    {
        const auto descriptor = files::openToRemove (file);

        if (descriptor < 0)
            return false;

        const auto removable = files::lockAsBeingWritten (descriptor, false) == 0 && files::namesOpenFile (file, descriptor);

        if (removable)
            files::remove (file.getFullPathName());

        files::close (descriptor);
        return removable;
    }

    juce::StringArray sweepLeftovers (const juce::File& folder)
    {
        juce::StringArray removed;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + temporarySuffix, juce::File::findFiles))
            if (const auto file = entry.getFile(); PendingFiles::isTemporaryName (file.getFileName()) && removeIfLeftBehind (file))
                removed.add (file.getFullPathName());

        return removed;
    }

    void sweepLeftoversOnce (const juce::File& folder)
    {
        if (foldersSwept().insert (folder.getFullPathName()).second)
            removedLeftovers().addArray (sweepLeftovers (folder));
    }
} // namespace

void PendingFiles::removeAllBeforeExit() noexcept
{
    // Never unlocked: the process ends next, and nothing may be moved into place meanwhile.
    lock().lock();

    for (const auto& path : pending())
        files::remove (path);
}

PendingFiles::Temporary PendingFiles::createBeside (const juce::File& target, const juce::String& shownName)
{
    std::lock_guard<std::mutex> guard (lock());
    sweepLeftoversOnce (target.getParentDirectory());

    for (;;)
    {
        const auto file = target.getSiblingFile (hiddenNameBeside (target));
        const auto descriptor = files::createNew (file);

        if (descriptor < 0 && errno != EEXIST)
            throw FileError ("cannot write " + shownName + ": " + juce::String (std::strerror (errno)));

        if (descriptor < 0)
            continue;

        // Another run's sweep may have taken the new file for a leftover before it was marked.
        if (files::lockAsBeingWritten (descriptor, true) == 0 && files::namesOpenFile (file, descriptor))
        {
            pending().insert (file.getFullPathName());
            return { descriptor, file };
        }

        files::close (descriptor);
    }
}

juce::StringArray PendingFiles::removeLeftoversIn (const juce::File& folder)
{
    std::lock_guard<std::mutex> guard (lock());
    return sweepLeftovers (folder);
}

juce::StringArray PendingFiles::takeRemovedLeftovers()
{
    std::lock_guard<std::mutex> guard (lock());
    return std::exchange (removedLeftovers(), {});
}

bool PendingFiles::isTemporaryName (const juce::String& fileName)
{
    const auto stem = fileName.dropLastCharacters (temporarySuffix.length());
    const auto random = stem.getLastCharacters (hexDigits);

    return fileName.startsWithChar ('.') && fileName.endsWith (temporarySuffix) && stem.length() >= 2 + hexDigits
           && stem[stem.length() - hexDigits - 1] == '.' && random.containsOnly ("0123456789abcdef");
}

int PendingFiles::moveIntoPlace (const juce::File& temporary, const juce::File& target, bool mayReplace)
{
    std::lock_guard<std::mutex> guard (lock());
    if (const auto error = files::move (temporary, target, mayReplace); error != 0)
        return error;

    pending().erase (temporary.getFullPathName());
    return 0;
}

void PendingFiles::discard (const juce::File& temporary)
{
    std::lock_guard<std::mutex> guard (lock());
    files::remove (temporary.getFullPathName());
    pending().erase (temporary.getFullPathName());
}
} // namespace levelling
