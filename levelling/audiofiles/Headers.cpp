#include "Headers.h"

#include <cstring>

namespace levelling::headers
{
namespace
{
    constexpr juce::uint16 extensibleTag = 0xfffe, pcmTag = 1;

    void writeLittleEndian (char* destination, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            destination[i] = (char) ((value >> (8 * i)) & 0xff);
    }
} // namespace

bool isSteppedDownExtensibleWav (const std::array<char, fmtChunkEnd>& header)
{
    const auto* bytes = header.data();
    return std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0
           && std::memcmp (bytes + junkChunkAt, "JUNK", 4) == 0 && juce::ByteOrder::littleEndianInt (bytes + junkChunkAt + 4) == 24
           && std::memcmp (bytes + fmtChunkAt, "fmt ", 4) == 0 && juce::ByteOrder::littleEndianInt (bytes + fmtChunkAt + 4) == 40
           && juce::ByteOrder::littleEndianShort (bytes + fmtFieldsAt) == extensibleTag;
}

/** The same bytes from the JUNK chunk to the end of the fmt chunk, with the fmt chunk in its
    plain form: the sub-format's tag in place of the extensible one, the fields it shares,
    and for floating point the empty extension that non-PCM formats carry. The JUNK chunk
    grows by what the fmt chunk no longer needs. */
std::array<char, fmtChunkEnd - junkChunkAt> plainWavChunks (const std::array<char, fmtChunkEnd>& header)
{
    const auto tag = juce::ByteOrder::littleEndianShort (header.data() + subFormatAt);
    const auto fmtSize = tag == pcmTag ? 16u : 18u;
    const auto junkSize = (juce::uint32) (fmtChunkEnd - junkChunkAt) - 16u - fmtSize;

    std::array<char, fmtChunkEnd - junkChunkAt> chunks {};
    auto* junk = chunks.data();
    std::memcpy (junk, "JUNK", 4);
    writeLittleEndian (junk + 4, junkSize, 4);

    auto* fmt = junk + 8 + junkSize;
    std::memcpy (fmt, "fmt ", 4);
    writeLittleEndian (fmt + 4, fmtSize, 4);
    writeLittleEndian (fmt + 8, tag, 2);
    std::memcpy (fmt + 10, header.data() + fmtFieldsAt + 2, 14); // channels, rate, byte rate, block align, bits
    return chunks;
}

std::optional<size_t> peakTimeStampAt (const char* header, size_t size, bool bigEndian)
{
    const auto* audioChunk = bigEndian ? "SSND" : "data";

    // The chunks after "RIFF", "RF64" or "FORM", its size and its kind, up to the audio.
    for (size_t at = 12; at + 8 <= size;)
    {
        const auto* chunk = header + at;
        const auto chunkSize = (size_t) (bigEndian ? juce::ByteOrder::bigEndianInt (chunk + 4) : juce::ByteOrder::littleEndianInt (chunk + 4));

        if (std::memcmp (chunk, audioChunk, 4) == 0)
            return std::nullopt;

        // The stamp follows the chunk's version.
        if (constexpr size_t stampAt = 12; std::memcmp (chunk, "PEAK", 4) == 0 && chunkSize >= 8 && at + stampAt + 4 <= size)
            return at + stampAt;

        at += 8 + chunkSize + (chunkSize & 1);
    }

    return std::nullopt;
}
} // namespace levelling::headers
