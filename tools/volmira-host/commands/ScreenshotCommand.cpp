// screenshot: the plug-in's editor, photographed through the hosted bundle.

#include "Commands.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "LevellingLibrary.h"
#include "commandline/OptionValues.h"

#include <iostream>

namespace host::commands
{
int screenshot (const ParsedArguments& arguments)
{
    const auto& positional = arguments.positional;
    const auto withPresets = arguments.has ("--presets");

    if (positional.size() != 2)
        throw UsageError ("screenshot takes a bundle, an output PNG and optionally --presets");

    const host::DisplaySession display;

    if (! display.isAvailable())
        throw UsageError ("no X display to open the editor on (run under xvfb-run -a)");

    juce::String error;
    auto plugin = host::loadBundle (juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]), 44100.0, 512, error);

    if (plugin == nullptr)
        throw FileError (error);

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (! host::writeEditorSnapshot (*plugin, target, withPresets, error))
        throw FileError (error);

    std::cout << "wrote " << target.getFullPathName() << "\n";

    return 0;
}

} // namespace host::commands
