#include "LevellingTestSystem.h"

namespace levelling_testing
{
// cmd.exe /s /c takes everything between the first and the last quote as the command line, as
// typed at its prompt. JUCE hands the line to CreateProcess as it is.
int runShellCommand (const juce::String& command, int timeoutMs, juce::String& output)
{
    const auto shell = juce::SystemStats::getEnvironmentVariable ("ComSpec", "cmd.exe");
    juce::ChildProcess process;

    if (! process.start ("\"" + shell + "\" /d /s /c \"" + command + "\"", juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -1;
    }

    return (int) process.getExitCode();
}

// A copy: a symbolic link on Windows needs a right that a user's account seldom has.
ToolInstallation::ToolInstallation (const juce::File& bundle, const juce::File& homeFolder)
{
    const auto folder = homeFolder.getChildFile ("Programs\\Common\\VST3");
    installed = folder.createDirectory() && bundle.copyDirectoryTo (folder.getChildFile (bundle.getFileName()));
    home = std::make_unique<host::ScopedEnvironmentVariable> ("LOCALAPPDATA", homeFolder.getFullPathName());
}
} // namespace levelling_testing
