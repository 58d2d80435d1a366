#pragma once

#include "ScopedEnvironmentVariable.h"

#include <juce_core/juce_core.h>

#include <memory>

/** What the levelling view's tests need of the operating system to run the commands the view
    shows as a user would: the system's shell, and the plug-in installed where the tool looks.
    One source for each system (LevellingTestSystemPosix.cpp, LevellingTestSystemWindows.cpp). */
namespace levelling_testing
{
/** Runs a command line as the system's shell reads it (/bin/sh, or cmd.exe on Windows), with the
    environment the process has, and returns its exit code, or -1 if it does not finish within
    the timeout. */
int runShellCommand (const juce::String& command, int timeoutMs, juce::String& output);

/** The bundle installed for volmira-host in a home of the test's own, for as long as it lives:
    linked into HOME/.vst3 with HOME set there on Linux, copied into
    LOCALAPPDATA\Programs\Common\VST3 with LOCALAPPDATA set there on Windows. */
class ToolInstallation
{
public:
    ToolInstallation (const juce::File& bundle, const juce::File& home);

    /** Whether the bundle is there for the tool. */
    bool isInstalled() const noexcept { return installed; }

private:
    bool installed = false;
    std::unique_ptr<host::ScopedEnvironmentVariable> home;
};
} // namespace levelling_testing
