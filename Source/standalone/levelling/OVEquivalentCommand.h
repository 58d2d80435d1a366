#pragma once

#include "standalone/levelling/OVLevellingBatch.h"

/** The volmira-host commands that level the same files with the same settings into the same
    outputs, byte for byte, so that a user can script what the view does: one render per output
    folder and loudness target (a mono take's target may differ from a stereo one's), and a
    render of its own for each file written under a name of its own ("NAME (2).ext"). A take
    not yet measured counts as stereo. */
juce::StringArray ovEquivalentCommands (const std::vector<OVBatchFile>& files,
                                        const OVLevellingChoices& choices,
                                        const OVRenderSettings& settings,
                                        int workers);

namespace ov
{
/** A word of a command as the system's shell reads it back whole: as it is where it can be,
    otherwise in single quotes on Linux, double quotes on Windows. */
juce::String quotedForShell (const juce::String& word);

/** The same for each system's shell, whichever this is: sh, and cmd.exe with a program that
    reads its arguments as Windows' C runtime does. */
juce::String quotedForPosixShell (const juce::String& word);
juce::String quotedForWindowsShell (const juce::String& word);

/** A number as the command line takes it: at most two decimals, no trailing zeros. */
juce::String commandNumber (double value);
} // namespace ov
