// volmira-host: a small VST3 host on JUCE's own hosting code. It loads a bundle the way a DAW
// does and reports what a DAW sees, renders and levels audio files through it, or photographs
// its editor.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "PendingFiles.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

namespace
{
int runAndReport (const juce::StringArray& arguments)
{
    try
    {
        const auto exitCode = host::runCommandLine (arguments);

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
    host::PendingFiles::handleTerminationSignals();

    // Past a file-size limit a write should fail with an error we report, not kill the process.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return runAndReport (arguments);
}
