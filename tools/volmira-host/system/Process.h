#pragma once

#include <juce_core/juce_core.h>

/** What the host tool needs of its own process that differs between operating systems: POSIX
    signals (ProcessPosix.cpp), or the console's control events and UTF-16 command line on
    Windows (ProcessWindows.cpp). */
namespace host::process
{
/** Calls onRequest, on a thread of its own, when the user or the system asks the process to end
    (Ctrl+C; SIGINT, SIGTERM and SIGHUP on Linux; closing the console on Windows), with the number
    of the matching POSIX signal and its name. onRequest ends the process. Call it first in main,
    before any other thread exists: on Linux every thread started afterwards leaves the signals to
    the thread that waits for them. */
void onEndRequested (void (*onRequest) (int signalNumber, const char* signalName));

/** Past a file-size limit a write then fails with an error the tool reports, rather than ending
    the process. */
void keepRunningPastFileSizeLimit();

/** The folders where hosts look for VST3 plug-ins, the user's own first. */
juce::Array<juce::File> vst3Folders();

/** The command line's arguments after the program's name, as the user typed them. */
juce::StringArray arguments (int argc, char** argv);
} // namespace host::process
