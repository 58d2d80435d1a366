// trace: the demo passage's levels over time, measured through the plug-in.

#include "Commands.h"
#include "commandline/OptionValues.h"
#include "rendering/Measurements.h"
#include "rendering/Renderer.h"

#include <iostream>

namespace host::commands
{
int trace (const ParsedArguments& arguments)
{
    const auto& args = arguments.positional;

    if (args.size() != 1)
        throw UsageError ("trace takes exactly one argument, the bundle");

    constexpr double windowSeconds = 0.01;
    const auto demo = makeDemoPassage();
    Renderer renderer (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), {});
    const auto trace = traceLevels (demo, renderer.render (demo, demoSampleRate), demoSampleRate, windowSeconds);

    std::cout << "# The demo passage rendered through " << args[0] << " with the default settings\n"
              << "# time_s  input_dBFS  output_dBFS  boost_dB (peak levels in 10 ms windows; boost = output - input)\n";

    for (size_t i = 0; i < trace.windows.size(); ++i)
    {
        const auto& window = trace.windows[i];
        std::cout << juce::String::formatted ("%.2f %.2f %.2f %.2f\n", (double) i * windowSeconds, window.inputDb, window.outputDb, window.outputDb - window.inputDb);
    }

    return 0;
}

} // namespace host::commands
