#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetwriter
{
/** A VST3 preset file, written by the VST3 SDK's own preset-file code (PresetFile::savePreset):
    the "VST3" header with the processor's class ID in the SDK's text form, a component chunk
    holding the given component state, and the chunk list. Empty when the SDK refuses. */
std::vector<char> makeVst3PresetFile (const void* componentState, std::size_t size, const std::array<std::uint32_t, 4>& classId);
} // namespace presetwriter
