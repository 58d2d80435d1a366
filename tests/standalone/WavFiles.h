#pragma once

#include "JackProbe.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace standalone
{
/** Writes a WAV file of 16-bit PCM samples, frame by frame, each channel's sample made by
    fill (channel, frame); returns false when the file cannot be written. */
bool writeWav (const std::filesystem::path& file,
               int channels,
               double rate,
               std::int64_t frames,
               const std::function<float (int channel, std::int64_t frame)>& fill);

/** A WAV file's audio and rate. */
struct WavAudio
{
    double rate = 0.0;
    Channels channels;
};

/** Reads a WAV file of 16-bit PCM samples, whatever other chunks it holds; nothing when it is
    not one. */
std::optional<WavAudio> readWav (const std::filesystem::path& file);

/** Speech-like material: bursts of a voiced tone (140 Hz and its octave) at a syllable's rate,
    in phrases of 2.2 s every 3 s, at the given peak level, over a quiet room floor. */
float speechLike (std::int64_t frame, double rate, float level);

/** The fundamental of the voiced tone, in Hz. */
inline constexpr double speechPitchHz = 140.0;
} // namespace standalone
