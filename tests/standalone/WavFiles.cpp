/*
 * Writes and reads 16-bit PCM WAV files and computes a speech-like test signal. writeWav pulls its
 * samples from a callback, and readWav returns one float vector per channel. Both scale by 32768,
 * so a sample within the 16-bit range survives the round trip to within half a step.
 */
#include "WavFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace standalone
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    void putLittleEndian (std::vector<char>& bytes, std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
    }

    std::uint32_t getLittleEndian (const char* bytes, int size)
    {
        std::uint32_t value = 0;

        for (int i = 0; i < size; ++i)
            value |= (std::uint32_t) (unsigned char) bytes[i] << (8 * i);

        return value;
    }

    // The upper bound is one step below 1 because 1.0 would scale to 32768, which a 16-bit sample
    // cannot hold; -1.0 maps exactly to -32768.
    std::int16_t toSample (float value)
    {
        return (std::int16_t) std::lround (std::clamp (value, -1.0f, 32767.0f / 32768.0f) * 32768.0f);
    }
} // namespace

bool writeWav (const std::filesystem::path& file,
               int channels,
               double rate,
               std::int64_t frames,
               const std::function<float (int, std::int64_t)>& fill)
{
    const auto dataBytes = (std::uint32_t) (frames * channels * 2);
    std::vector<char> header;
    header.insert (header.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // chunk header make the 36.
    putLittleEndian (header, 36 + dataBytes, 4);
    header.insert (header.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putLittleEndian (header, 16, 4);
    putLittleEndian (header, 1, 2); // PCM
    putLittleEndian (header, (std::uint32_t) channels, 2);
    putLittleEndian (header, (std::uint32_t) rate, 4);
    putLittleEndian (header, (std::uint32_t) rate * (std::uint32_t) channels * 2, 4);
    putLittleEndian (header, (std::uint32_t) channels * 2, 2);
    putLittleEndian (header, 16, 2);
    header.insert (header.end(), { 'd', 'a', 't', 'a' });
    putLittleEndian (header, dataBytes, 4);

    std::ofstream stream (file, std::ios::binary);
    stream.write (header.data(), (std::streamsize) header.size());

    constexpr std::int64_t chunk = 8192;
    std::vector<std::int16_t> samples;

    // The callback is asked for frames in ascending order, and for each channel within a frame, so
    // it may keep running state. 10000 frames go out as blocks of 8192 and 1808.
    for (std::int64_t start = 0; start < frames; start += chunk)
    {
        const auto count = std::min (chunk, frames - start);
        samples.resize ((size_t) (count * channels));

        for (std::int64_t i = 0; i < count; ++i)
            for (int channel = 0; channel < channels; ++channel)
                samples[(size_t) (i * channels + channel)] = toSample (fill (channel, start + i));

        // x86 is little-endian, as WAV is.
        stream.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * 2));
    }

    return stream.good();
}

std::optional<WavAudio> readWav (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return {};

    int channels = 0, bits = 0, formatTag = 0;
    WavAudio audio;

    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const auto size = (size_t) getLittleEndian (bytes.data() + at + 4, 4);
        const auto* body = bytes.data() + at + 8;

        // A chunk that claims more bytes than the file holds rejects the whole file, which keeps
        // the reads below in bounds.
        if (at + 8 + size > bytes.size())
            return {};

        // The format chunk has to come before the data chunk: until it is read, formatTag is 0 and
        // the data is refused.
        if (id == "fmt " && size >= 16)
        {
            formatTag = (int) getLittleEndian (body, 2);
            channels = (int) getLittleEndian (body + 2, 2);
            audio.rate = (double) getLittleEndian (body + 4, 4);
            bits = (int) getLittleEndian (body + 14, 2);
        }
        else if (id == "data")
        {
            // PCM, or the extensible format's PCM with more channels than two.
            if ((formatTag != 1 && formatTag != 0xfffe) || bits != 16 || channels < 1)
                return {};

            const auto frames = size / (size_t) (2 * channels);
            audio.channels.assign ((size_t) channels, std::vector<float> (frames));

            // The cast to a signed 16-bit type restores the sign: 0xc000 becomes -16384, and so
            // -0.5.
            for (size_t frame = 0; frame < frames; ++frame)
                for (size_t channel = 0; channel < (size_t) channels; ++channel)
                    audio.channels[channel][frame] = (float) (std::int16_t) getLittleEndian (body + 2 * (frame * (size_t) channels + channel), 2) / 32768.0f;

            return audio;
        }

        // Chunks start at even offsets, and the padding byte is not part of the size: a 5-byte
        // chunk advances by 14.
        at += 8 + size + (size & 1);
    }

    return {};
}

// The result depends on the arguments alone, so any frame can be computed again later for
// comparison.
float speechLike (std::int64_t frame, double rate, float level)
{
    const auto t = (double) frame / rate;
    const auto syllable = 0.5 + 0.5 * std::sin (2.0 * pi * 4.0 * t);
    // Each three-second period has 2.2 s of voice and then 0.8 s of pause.
    const auto phrase = std::fmod (t, 3.0) < 2.2 ? 1.0 : 0.0;
    const auto voice = std::sin (2.0 * pi * speechPitchHz * t) + 0.5 * std::sin (2.0 * pi * 2.0 * speechPitchHz * t);
    // Added outside the level and the phrase gate, this faint tone keeps the pauses from being
    // digital silence.
    const auto room = 0.002 * std::sin (2.0 * pi * 1234.5 * t + 0.37 * (double) (frame % 97));
    return (float) (level * syllable * phrase * voice / 1.5 + room);
}
} // namespace standalone
