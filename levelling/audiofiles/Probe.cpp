#include "Probe.h"

#include "Libsndfile.h"
#include "SystemFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace levelling::probe
{
namespace
{
    int bytesPerSample (SampleFormat format)
    {
        return format == SampleFormat::float64 ? 8 : (format == SampleFormat::float32 ? 4 : bitsOf (format) / 8);
    }

    /** The first bytes of a chunk's data; zeros where the chunk or the file ends sooner. */
    template <size_t size>
    std::array<unsigned char, size> chunkStart (SNDFILE* file, const char* id)
    {
        std::array<unsigned char, size> bytes {};
        SF_CHUNK_INFO chunk {};
        std::strncpy (chunk.id, id, sizeof (chunk.id) - 1);
        chunk.id_size = (unsigned) std::strlen (id);

        if (const auto* iterator = sf_get_chunk_iterator (file, &chunk))
        {
            chunk.datalen = (unsigned) size;
            chunk.data = bytes.data();
            sf_get_chunk_data (iterator, &chunk);
        }

        return bytes;
    }

    /** The audio bytes an RF64 file declares: its data chunk's size, or, when that is all ones,
        the 64-bit size in its ds64 chunk. */
    juce::int64 declaredRf64Bytes (SNDFILE* file)
    {
        const auto dataSize = declaredChunkSize (file, "data");

        if (dataSize != 0xffffffff)
            return dataSize;

        const auto ds64 = chunkStart<16> (file, "ds64"); // RIFF size, then data size
        return (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64.data() + 8);
    }

    /** The frames an AIFF file declares: in its COMM chunk, and by the size of its SSND chunk
        past the SSND chunk's offset and block size fields. */
    juce::int64 declaredAiffFrames (SNDFILE* file, juce::int64 bytesPerFrame)
    {
        const auto comm = chunkStart<6> (file, "COMM"); // channels, then frames
        const auto commFrames = (juce::int64) juce::ByteOrder::bigEndianInt (comm.data() + 2);
        const auto ssnd = chunkStart<4> (file, "SSND"); // offset to the first sample
        const auto ssndBytes = declaredChunkSize (file, "SSND") - 8 - (juce::int64) juce::ByteOrder::bigEndianInt (ssnd.data());

        return std::max (commFrames, std::max ((juce::int64) 0, ssndBytes) / bytesPerFrame);
    }

    /** A WAV file written to a pipe cannot have its sizes filled in once the audio has ended: its
        writer leaves a size that means "up to the end of the file", all ones (ffmpeg), 0x7ffff000
        (sox) or 0, and the audio runs to the file's end. */
    bool isStreamingSize (juce::int64 size)
    {
        return size == 0xffffffff || size == 0x7ffff000 || size == 0;
    }

    /** The frames a WAV, RF64 or AIFF header declares. libsndfile counts only the frames that
        are in the file, and says nothing when the header declares more. A WAV file written to a
        pipe declares the frames it holds. */
    juce::int64 declaredFrames (SNDFILE* file, const SF_INFO& info, SampleFormat format)
    {
        const auto bytesPerFrame = (juce::int64) bytesPerSample (format) * info.channels;

        switch (info.format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
                if (const auto size = declaredChunkSize (file, "data"); ! isStreamingSize (size))
                    return size / bytesPerFrame;

                return info.frames;
            case SF_FORMAT_RF64:
                return declaredRf64Bytes (file) / bytesPerFrame;
            case SF_FORMAT_AIFF:
                return declaredAiffFrames (file, bytesPerFrame);
            default:
                return info.frames;
        }
    }

    /** Reads the whole file to see how many frames it holds, and goes back to its start. */
    juce::int64 countFrames (SNDFILE* file, int channels, const juce::String& shownName)
    {
        std::vector<float> scratch ((size_t) libsndfile::framesPerSlice * (size_t) channels);
        juce::int64 frames = 0;

        for (sf_count_t read; (read = sf_readf_float (file, scratch.data(), libsndfile::framesPerSlice)) > 0;)
            frames += read;

        // With no frames, the end is the start, which libsndfile cannot always seek to.
        if (frames > 0 && sf_seek (file, 0, SEEK_SET) != 0)
            throw FileError (cannotRead (shownName, "it cannot be read from its start again"));

        return frames;
    }

} // namespace

//==============================================================================
juce::String cannotRead (const juce::String& shownName, const juce::String& reason)
{
    return "cannot read " + shownName + ": " + reason;
}

FileError holdsLessThanDeclared (const juce::String& shownName)
{
    return FileError (cannotRead (shownName, "the file holds less audio than its header declares"));
}

/** The checks that need no opening: a FIFO or a device is never opened, so nothing waits on
    it and nothing happens to it. */
Container containerOfInput (const juce::File& file, const juce::String& shownName)
{
    const auto kind = files::kindOf (file);

    if (! kind.has_value())
        throw FileError (cannotRead (shownName, std::strerror (errno)));

    if (*kind == files::Kind::missing)
        throw FileError ("input file not found: " + shownName);

    if (*kind == files::Kind::folder)
        throw FileError (shownName + " is a folder");

    if (*kind != files::Kind::regularFile)
        throw FileError (cannotRead (shownName, "not a regular file"));

    if (const auto container = containerForExtension (file))
        return *container;

    throw FileError (cannotRead (shownName, "not a .wav, .aif, .aiff, .flac, .ogg, .opus or .mp3 file"));
}

/** A descriptor for reading a regular file (see files::openRegularForReading). */
int openRegularFile (const juce::File& file, const juce::String& shownName)
{
    const auto descriptor = files::openRegularForReading (file);

    if (descriptor >= 0)
        return descriptor;

    if (errno == ENOENT)
        throw FileError ("input file not found: " + shownName);

    throw FileError (cannotRead (shownName, errno == EINVAL ? "not a regular file" : std::strerror (errno)));
}

// Vorbis and Opus are both Ogg streams, and either is found in files of either extension.
bool isContentOf (Container content, Container expected)
{
    const auto isOgg = [] (Container c)
    { return c == Container::ogg || c == Container::opus; };
    return content == expected || (isOgg (content) && isOgg (expected));
}

//==============================================================================
/** The size that a chunk of the file declares, as libsndfile found it when it opened the
    file, or 0 if there is no such chunk. */
juce::int64 declaredChunkSize (SNDFILE* file, const char* id)
{
    SF_CHUNK_INFO chunk {};
    std::strncpy (chunk.id, id, sizeof (chunk.id) - 1);
    chunk.id_size = (unsigned) std::strlen (id);
    const auto* iterator = sf_get_chunk_iterator (file, &chunk);

    return iterator != nullptr && sf_get_chunk_size (iterator, &chunk) == SF_ERR_NO_ERROR ? (juce::int64) chunk.datalen : 0;
}

/** Where the size of a WAV file's data chunk is written, or nothing if the chunks do not lead
    to one. */
std::optional<juce::int64> dataSizeOffset (int descriptor)
{
    constexpr int mostChunksBeforeData = 64;
    const auto fileSize = files::sizeOf (descriptor);
    std::array<char, 8> header {};

    for (juce::int64 offset = 12, chunk = 0; chunk < mostChunksBeforeData && offset + 8 <= fileSize; ++chunk)
    {
        if (files::readAt (descriptor, header.data(), header.size(), offset) != (juce::int64) header.size())
            return std::nullopt;

        if (std::memcmp (header.data(), "data", 4) == 0)
            return offset + 4;

        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (header.data() + 4);
        offset += 8 + size + (size & 1);
    }

    return std::nullopt;
}

/** The length of the audio. The length an MP3 stream declares may be an estimate, and some
    files do not declare one, so theirs is counted. */
juce::int64 lengthOf (SNDFILE* file, const SF_INFO& info, Encoding encoding, const juce::String& shownName)
{
    if (info.frames == SF_COUNT_MAX || encoding.container == Container::mp3)
        return countFrames (file, info.channels, shownName);

    if (declaredFrames (file, info, encoding.sampleFormat) > info.frames)
        throw holdsLessThanDeclared (shownName);

    return info.frames;
}
} // namespace levelling::probe
