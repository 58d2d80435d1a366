/*
 * Holds the table that drives the command line: the parser accepts the options listed here, the
 * usage text prints them, and the function at the end of an entry is what gets run. The command
 * functions look options up by the same long names, so a name changed here must change there too.
 * An option that is read by a command but not listed here is refused before that command starts.
 */
#include "Commands.h"

namespace host::commands
{
namespace
{
    // Defined before commandTable, which copies it: objects in one source file are initialised in
    // the order they are written. The fields are the long name, the short name, the value's name
    // and the help. A null value name makes the option a flag, so giving one to a flag would make
    // the parser consume the next argument.
    const std::vector<OptionShape> renderOptions {
        { "--out-dir", nullptr, "DIR", "render each IN into DIR under its own name" },
        { "--demo", nullptr, nullptr, "render the demo passage into OUT, in place of IN" },
        { "--force", nullptr, nullptr, "replace existing outputs (never an input)" },
        { "--jobs", "-j", "N", "workers with --out-dir, 1 to 64 (default: cores)" },
        { "--preset", nullptr, "FILE", "start from a .preset or .vstpreset file's settings" },
        { "--param", nullptr, "ID=VALUE", "a parameter's real value, in its range and steps" },
        { "--block", nullptr, "N", "block size, 1 to 65536 (default 512)" },
        { "--input-lufs", nullptr, "L", "gain before the plug-in to L LUFS per input" },
        { "--target-lufs", nullptr, "L", "gain after the plug-in to L LUFS per output" },
        { "--max-true-peak", nullptr, "D", "ceiling of --target-lufs in dBTP (default -1)" },
        { "--no-limiter", nullptr, nullptr, "stop short of the target at the ceiling" },
        { "--no-rider", nullptr, nullptr, "no speech rider before the plug-in (see the manual)" },
        { "--format", nullptr, "NAME", "wav, aiff, flac, ogg, opus, mp3 (with --out-dir)" },
        { "--bits", nullptr, "16|24|32f", "sample format (16 and 24 are dithered)" },
        { "--quality", nullptr, "Q", "Vorbis, Opus, MP3 from 0 (smallest) to 1 (best)" },
        { "--json", nullptr, nullptr, "the summary as JSON on standard output" },
    };

    // An empty option list means that the command refuses options, though --help still works
    // because it is handled before parsing. Each form is printed on a usage line of its own after
    // the command's name.
    const std::vector<CommandShape> commandTable {
        { "info", { "BUNDLE" }, "what a host sees of the plug-in (VST3 or LV2)", {}, info },
        { "render", { "[BUNDLE] IN OUT", "[BUNDLE] IN... --out-dir DIR", "[BUNDLE] --demo OUT" }, "renders audio files, or the demo passage, through the plug-in", renderOptions, render },
        { "analyse", { "FILE..." }, "measures loudness (EBU R128), true peak and sample peak", { { "--json", nullptr, nullptr, "the results as JSON" } }, analyse },
        { "curve", { "BUNDLE" }, "measures the static transfer curve", {}, curve },
        { "trace", { "BUNDLE" }, "measures the demo passage's levels over time", {}, trace },
        { "screenshot", { "BUNDLE OUT.png" }, "photographs the plug-in's editor", { { "--presets", nullptr, nullptr, "with the preset panel open" }, { "--scale", nullptr, "S", "a host's scale, 0.5 to 4 (default 1); 2 at 200 %" } }, screenshot },
    };
} // namespace

const std::vector<CommandShape>& all()
{
    return commandTable;
}
} // namespace host::commands
