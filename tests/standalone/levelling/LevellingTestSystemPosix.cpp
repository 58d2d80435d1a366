/*
 * Runs a command through /bin/sh and installs the bundle as a link in a home folder of the test's
 * own, with HOME pointing there for the commands run meanwhile.
 */
#include "LevellingTestSystem.h"

namespace levelling_testing
{
int runShellCommand (const juce::String& command, int timeoutMs, juce::String& output)
{
    juce::ChildProcess process;

    // The command is a single argument, so only the shell interprets its quotes.
    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -1;
    }

    return (int) process.getExitCode();
}

ToolInstallation::ToolInstallation (const juce::File& bundle, const juce::File& homeFolder)
{
    const auto folder = homeFolder.getChildFile (".vst3");
    // The folder has to exist before the link can be made in it; true replaces an older link.
    installed = folder.createDirectory() && bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), true);
    home = std::make_unique<host::ScopedEnvironmentVariable> ("HOME", homeFolder.getFullPathName());
}
} // namespace levelling_testing
