#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The bytes of a written file's header that the writer puts right after libsndfile is done. */
namespace levelling::headers
{
// Where libsndfile puts things in a WAV file that it stepped down from RF64: a JUNK chunk
// that held the ds64 chunk, then an extensible fmt chunk.
constexpr size_t junkChunkAt = 12, fmtChunkAt = 44, fmtFieldsAt = fmtChunkAt + 8, subFormatAt = fmtFieldsAt + 24, fmtChunkEnd = fmtFieldsAt + 40;

bool isSteppedDownExtensibleWav (const std::array<char, fmtChunkEnd>& header);

/** The same bytes from the JUNK chunk to the end of the fmt chunk, with the fmt chunk in its
    plain form: the sub-format's tag in place of the extensible one, the fields it shares,
    and for floating point the empty extension that non-PCM formats carry. The JUNK chunk
    grows by what the fmt chunk no longer needs. */
std::array<char, fmtChunkEnd - junkChunkAt> plainWavChunks (const std::array<char, fmtChunkEnd>& header);

/** Where, in the first size bytes of a WAV, RF64 or AIFF file (bigEndian), the time stamp of
    its PEAK chunk is, or nothing if no PEAK chunk comes before the audio. */
std::optional<size_t> peakTimeStampAt (const char* header, size_t size, bool bigEndian);
} // namespace levelling::headers
