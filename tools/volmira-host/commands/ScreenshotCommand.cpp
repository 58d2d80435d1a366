// screenshot: the plug-in's editor, photographed through the hosted bundle.

#include "Commands.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "LevellingLibrary.h"
#include "commandline/OptionValues.h"

#include <iostream>

namespace host::commands
{
namespace
{
    // A host's scale for a plug-in window: from a small screen's to a 4K screen's at 200 % and
    // beyond; the picture grows with its square.
    constexpr double minScale = 0.5;
    constexpr double maxScale = 4.0;
} // namespace

int screenshot (const ParsedArguments& arguments)
{
    const auto& positional = arguments.positional;
    const auto withPresets = arguments.has ("--presets");
    const auto scaleText = arguments.value ("--scale");
    const auto scale = scaleText.has_value() ? (float) parseNumberInRange ("--scale", *scaleText, minScale, maxScale) : 1.0f;

    if (positional.size() != 2)
        throw UsageError ("screenshot takes a bundle, an output PNG and optionally --presets and --scale");

    const host::DisplaySession display;

    if (! display.isAvailable())
        throw UsageError ("no X display to open the editor on (run under xvfb-run -a)");

    juce::String error;
    auto plugin = host::loadBundle (juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]), 44100.0, 512, error);

    if (plugin == nullptr)
        throw FileError (error);

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (! host::writeEditorSnapshot (*plugin, target, withPresets, scale, error))
        throw FileError (error);

    std::cout << "wrote " << target.getFullPathName() << "\n";

    return 0;
}

} // namespace host::commands
