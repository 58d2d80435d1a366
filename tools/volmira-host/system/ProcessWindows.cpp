#include "Process.h"

#include <windows.h>

#include <shellapi.h>

namespace host::process
{
namespace
{
    void (*requestHandler) (int, const char*) = nullptr;

    // Windows calls this on a thread of its own. The numbers are those of the POSIX signals that
    // mean the same, so that the exit status reads alike on both systems.
    BOOL WINAPI onControlEvent (DWORD event)
    {
        switch (event)
        {
            case CTRL_C_EVENT:
                requestHandler (2, "INT");
                return TRUE;
            case CTRL_BREAK_EVENT:
            case CTRL_CLOSE_EVENT:
            case CTRL_LOGOFF_EVENT:
            case CTRL_SHUTDOWN_EVENT:
                requestHandler (15, "TERM");
                return TRUE;
            default:
                return FALSE;
        }
    }
} // namespace

void onEndRequested (void (*onRequest) (int, const char*))
{
    requestHandler = onRequest;
    SetConsoleCtrlHandler (onControlEvent, TRUE);
}

void keepRunningPastFileSizeLimit() {}

// The C runtime's argv holds the arguments in the ANSI code page, which cannot spell every name.
juce::StringArray arguments (int, char**)
{
    juce::StringArray result;
    int count = 0;

    if (auto* wideArguments = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            result.add (juce::String (wideArguments[i]));

        LocalFree (wideArguments);
    }

    return result;
}

// The per-user folder, then the one every host on the machine shares.
juce::Array<juce::File> vst3Folders()
{
    const auto local = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    const auto common = juce::SystemStats::getEnvironmentVariable ("CommonProgramFiles", "C:\\Program Files\\Common Files");
    juce::Array<juce::File> folders;

    if (local.isNotEmpty())
        folders.add (juce::File (local).getChildFile ("Programs\\Common\\VST3"));

    folders.add (juce::File (common).getChildFile ("VST3"));
    return folders;
}
} // namespace host::process
