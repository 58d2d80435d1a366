// volmira-host: a small VST3 host on JUCE's own hosting code. It loads a bundle the way a DAW
// does and reports what a DAW sees, renders and levels audio files through it, or photographs
// its editor.

#include "LevellingLibrary.h"
#include "commandline/CommandLine.h"
#include "commands/Commands.h"
#include "system/Process.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
/** A signal, or the console closing: every unfinished output goes, and the process ends as a
    shell reports a program that a signal ended. */
[[noreturn]] void endOnSignal (int signal, const char* name)
{
    host::PendingFiles::removeAllBeforeExit();
    std::fprintf (stderr, "\nvolmira-host: stopped by %s; unfinished outputs were not written\n", name);
    std::fflush (stderr);
    std::_Exit (128 + signal);
}

/** Says which files, left behind by a render that was killed, the run removed. */
void reportRemovedLeftovers() noexcept
{
    try
    {
        for (const auto& path : host::PendingFiles::takeRemovedLeftovers())
            std::cerr << "volmira-host: removed " << path << ", an unfinished output left by a render that was stopped\n";
    }
    catch (...)
    {
    }
}

int runAndReport (const juce::StringArray& arguments)
{
    const struct ReportOnExit
    {
        ~ReportOnExit() { reportRemovedLeftovers(); }
    } reportOnExit;

    try
    {
        const auto exitCode = host::runCommandLine (host::commands::all(), arguments);

        if (! std::cout.flush())
            throw host::FileError ("cannot write to standard output");

        return exitCode;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "volmira-host: out of memory\n";
    }
    catch (const std::exception& exception)
    {
        std::cout.flush();
        std::cerr << "volmira-host: " << exception.what() << "\n";
    }

    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Before any other thread exists, so that every thread leaves the signals to the one that
    // removes unfinished outputs.
    host::process::onEndRequested (endOnSignal);
    host::process::keepRunningPastFileSizeLimit();

    juce::ScopedJuceInitialiser_GUI juce;
    return runAndReport (host::process::arguments (argc, argv));
}
