// curve: the static transfer curve, measured through the plug-in.

#include "Commands.h"
#include "commandline/OptionValues.h"
#include "rendering/Measurements.h"
#include "rendering/Renderer.h"

#include <iostream>

namespace host::commands
{
int curve (const ParsedArguments& arguments)
{
    const auto& args = arguments.positional;

    if (args.size() != 1)
        throw UsageError ("curve takes exactly one argument, the bundle");

    std::cout << "# Volmira's static transfer curve: steady 1 kHz tones at 48 kHz, rendered through " << args[0] << "\n"
              << "# sensitivity  input_dBFS  output_dBFS  boost_dB (peak levels; boost = output - input)\n";

    // Three settings give three data sets. Each has a Renderer built from its own settings, so
    // nothing set for one sensitivity carries over to the next.
    for (const auto sensitivity : { 1, 5, 10 })
    {
        RenderSettings settings;
        settings.parameters["sensitivity"] = (float) sensitivity;
        Renderer renderer (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), settings);

        // One row per point, with the boost worked out from the two levels: an input of -40 dBFS
        // and an output of -30 dBFS print as "-40.0 -30.000 10.000" after the sensitivity.
        for (const auto& point : measureTransferCurve (renderer))
            std::cout << juce::String::formatted ("%d %.1f %.3f %.3f\n", sensitivity, point.inputDb, point.outputDb, point.outputDb - point.inputDb);

        // Two blank lines part the data sets for gnuplot.
        std::cout << "\n\n";
    }

    return 0;
}

} // namespace host::commands
