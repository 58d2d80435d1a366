#pragma once

#include <array>

/** The four parameters as one table: what the parameter layout builds, what the processor and
    the editor look up by ID, and what host-side code may include without JUCE. Plain C++ only. */
namespace ov::params
{
/** One automatable parameter, in real (not normalised) units. */
struct Parameter
{
    const char* id; // saved sessions, presets and automation refer to it: never rename
    const char* name;
    float minimum;
    float maximum;
    float step; // the range's interval: values snap to multiples of it counted from the minimum
    float defaultValue;
    const char* label; // the unit as the host shows it, with its leading space; empty for none
};

inline constexpr Parameter lookahead { "lookahead", "Lookahead (ms)", 5.0f, 10.0f, 0.5f, 10.0f, " ms" };
inline constexpr Parameter sensitivity { "sensitivity", "Sensitivity", 1.0f, 10.0f, 1.0f, 5.0f, "" };
inline constexpr Parameter inputGain { "inputGain", "Input Gain (dB)", -18.0f, 0.0f, 0.5f, 0.0f, " dB" };
inline constexpr Parameter outputVolume { "outputVolume", "Output Volume (dB)", -24.0f, 12.0f, 0.1f, 0.0f, " dB" };

/** All four, in the order a host lists them (parameter indices 0 to 3). */
inline constexpr std::array<Parameter, 4> all { lookahead, sensitivity, inputGain, outputVolume };
} // namespace ov::params
