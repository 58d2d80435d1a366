/*
 * Gives the POSIX side of the process helpers; end signals are blocked and taken by a detached
 * thread with sigwait, so the callback runs as ordinary code, not inside a signal handler.
 */
#include "Process.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace host::process
{
void onEndRequested (void (*onRequest) (int, const char*))
{
    sigset_t signals;
    sigemptyset (&signals);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&signals, signal);

    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    std::thread ([signals, onRequest]
                 {
        for (;;)
        {
            int signal = 0;

            if (sigwait (&signals, &signal) == 0)
                onRequest (signal, sigabbrev_np (signal));
        } })
        .detach();
}

// The signal's default action ends the process; with it ignored, the write fails with EFBIG.
void keepRunningPastFileSizeLimit() { std::signal (SIGXFSZ, SIG_IGN); }

juce::Array<juce::File> vst3Folders()
{
    return { juce::File ("~/.vst3"), juce::File ("/usr/local/lib/vst3"), juce::File ("/usr/lib/vst3") };
}

juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray result;

    for (int i = 1; i < argc; ++i)
        result.add (juce::String::fromUTF8 (argv[i]));

    return result;
}
} // namespace host::process
