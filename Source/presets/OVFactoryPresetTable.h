#pragma once

#include <array>

/** The factory presets as one table: the build's preset writer makes each one's VST3 preset file
    and LV2 preset from it, the editor lists them in this order, and the tests hold the files to
    it. The user guide says why each has its values. Plain C++ only, so that the writer, which
    runs on the build machine, includes it without the plug-in. */
namespace ov::factory
{
/** One factory preset: its name and the four parameters in real (not normalised) units, each
    within its parameter's range and on its steps. */
struct Preset
{
    const char* name; // the file's name and the panel's row, which hosts show too: never rename
    float lookahead;
    float sensitivity;
    float inputGain;
    float outputVolume;
};

// The build reads the names from the lines below (cmake/FactoryPresets.cmake): one preset a
// line, its name first.
inline constexpr std::array<Preset, 10> presets { {
    { "Podcast Voice", 10.0f, 5.0f, 0.0f, -3.0f },
    { "Interview Quiet Guest", 10.0f, 6.0f, 0.0f, -3.0f },
    { "Audiobook Narration", 10.0f, 4.0f, 0.0f, 0.0f },
    { "Gentle Vocal Lift", 10.0f, 2.0f, -3.0f, 1.5f },
    { "Vocal Tracking Low Latency", 5.0f, 3.0f, -3.0f, 0.5f },
    { "Acoustic Guitar", 10.0f, 3.0f, 0.0f, -1.0f },
    { "Drum Room", 10.0f, 10.0f, -6.0f, -6.0f },
    { "Bass Sustain", 10.0f, 6.0f, -6.0f, 2.0f },
    { "Mix-Bus Glue", 10.0f, 4.0f, -6.0f, 2.5f },
    { "Classical Quiet Passages", 10.0f, 10.0f, 0.0f, -3.5f },
} };
} // namespace ov::factory
