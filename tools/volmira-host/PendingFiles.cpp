/*
 * Keeps a process-wide set of the temporary files that outputs are written to, so that a
 * termination signal can delete the unfinished ones. createBeside makes and records a file, and
 * then either moveIntoPlace or discard takes it off the set. Each of these holds the same mutex as
 * the signal handler while it changes disk and set together.
 */
#include "PendingFiles.h"

#include "AudioFiles.h"
#include "Process.h"
#include "SystemFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace host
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

    [[noreturn]] void endOnSignal (int signal, const char* name)
    {
        // Held until the process ends, so no other thread can create or move an output after the
        // removal. Taking a mutex is possible here because the handler runs on an ordinary thread.
        std::lock_guard<std::mutex> guard (lock());

        for (const auto& path : pending())
            files::remove (path);

        std::fprintf (stderr, "\nvolmira-host: stopped by %s; unfinished outputs were not written\n", name);
        std::fflush (stderr);
        // Ends without running static destructors, while other threads may still be working;
        // SIGINT, number 2, gives status 130.
        std::_Exit (128 + signal);
    }

    juce::String hiddenNameBeside (const juce::File& target)
    {
        return "." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".part";
    }
} // namespace

void PendingFiles::handleTerminationSignals() { process::onEndRequested (endOnSignal); }

PendingFiles::Temporary PendingFiles::createBeside (const juce::File& target, const juce::String& shownName)
{
    std::lock_guard<std::mutex> guard (lock());

    for (;;)
    {
        const auto file = target.getSiblingFile (hiddenNameBeside (target));
        const auto descriptor = files::createNew (file);

        if (descriptor >= 0)
        {
            pending().insert (file.getFullPathName());
            return { descriptor, file };
        }

        // A name already taken only means another round with a new random one; any other error
        // ends the attempt.
        if (errno != EEXIST)
            throw FileError ("cannot write " + shownName + ": " + juce::String (std::strerror (errno)));
    }
}

int PendingFiles::moveIntoPlace (const juce::File& temporary, const juce::File& target, bool mayReplace)
{
    std::lock_guard<std::mutex> guard (lock());
    // After a failed move the temporary stays recorded, so discard or a signal can still remove
    // it.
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
} // namespace host
