#include "PendingFiles.h"

#include "AudioFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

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

    sigset_t terminationSignals()
    {
        sigset_t signals;
        sigemptyset (&signals);

        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&signals, signal);

        return signals;
    }

    [[noreturn]] void endOnSignal (int signal)
    {
        std::lock_guard<std::mutex> guard (lock());

        for (const auto& path : pending())
            ::unlink (path.toRawUTF8());

        std::fprintf (stderr, "\nvolmira-host: stopped by %s; unfinished outputs were not written\n", sigabbrev_np (signal));
        std::fflush (stderr);
        std::_Exit (128 + signal);
    }

    juce::String hiddenNameBeside (const juce::File& target)
    {
        return "." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".part";
    }
} // namespace

void PendingFiles::handleTerminationSignals()
{
    const auto signals = terminationSignals();
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    std::thread ([signals]
                 {
        for (;;)
        {
            int signal = 0;

            if (sigwait (&signals, &signal) == 0)
                endOnSignal (signal);
        } })
        .detach();
}

PendingFiles::Temporary PendingFiles::createBeside (const juce::File& target, const juce::String& shownName)
{
    std::lock_guard<std::mutex> guard (lock());

    for (;;)
    {
        const auto file = target.getSiblingFile (hiddenNameBeside (target));
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0)
        {
            pending().insert (file.getFullPathName());
            return { descriptor, file };
        }

        if (errno != EEXIST)
            throw FileError ("cannot write " + shownName + ": " + juce::String (std::strerror (errno)));
    }
}

int PendingFiles::moveIntoPlace (const juce::File& temporary, const juce::File& target, bool mayReplace)
{
    std::lock_guard<std::mutex> guard (lock());
    const auto from = temporary.getFullPathName(), to = target.getFullPathName();
    const auto result = mayReplace ? ::rename (from.toRawUTF8(), to.toRawUTF8())
                                   : ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE);

    if (result != 0)
        return errno;

    pending().erase (temporary.getFullPathName());
    return 0;
}

void PendingFiles::discard (const juce::File& temporary)
{
    std::lock_guard<std::mutex> guard (lock());
    ::unlink (temporary.getFullPathName().toRawUTF8());
    pending().erase (temporary.getFullPathName());
}
} // namespace host
