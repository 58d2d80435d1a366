#include "AudioFiles.h"

#include "Loudness.h"
#include "PendingFiles.h"
#include "SystemFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace levelling
{
namespace
{
    // Audio goes through libsndfile in slices of this many frames, so that memory does not grow
    // with the block sizes or channel counts asked for.
    constexpr int framesPerSlice = 4096;

    // The rates the levelling measures and limits: its true-peak meter and limiter take no others.
    constexpr int lowestSampleRate = 8000, highestSampleRate = 768000;

    //==============================================================================
    juce::String nameOf (Container container)
    {
        switch (container)
        {
            case Container::wav:
                return "WAV";
            case Container::aiff:
                return "AIFF";
            case Container::flac:
                return "FLAC";
            case Container::ogg:
                return "Ogg Vorbis";
            case Container::opus:
                return "Opus";
            case Container::mp3:
                return "MP3";
        }

        return {};
    }

    juce::String withArticle (Container container)
    {
        const auto startsWithAVowelSound = container == Container::aiff || container == Container::ogg
                                           || container == Container::opus || container == Container::mp3;
        return (startsWithAVowelSound ? "an " : "a ") + nameOf (container);
    }

    bool isLossy (Container container)
    {
        return container == Container::ogg || container == Container::opus || container == Container::mp3;
    }

    bool isFloatingPoint (SampleFormat format)
    {
        return format == SampleFormat::float32 || format == SampleFormat::float64;
    }

    juce::String describe (SampleFormat format)
    {
        switch (format)
        {
            case SampleFormat::float32:
                return "32-bit float";
            case SampleFormat::float64:
                return "64-bit float";
            case SampleFormat::lossy:
                return {};
            case SampleFormat::int8:
            case SampleFormat::int16:
            case SampleFormat::int24:
            case SampleFormat::int32:
                return juce::String (bitsOf (format)) + "-bit";
        }

        return {};
    }

    /** Whether files of the container can be written with samples of the format. libsndfile
        counts the pad byte of an 8-bit AIFF file of an odd length as one more frame, so AIFF is
        written with 16 bits or more. */
    bool canHold (Container container, SampleFormat format)
    {
        if (isLossy (container))
            return format == SampleFormat::lossy;

        if (container == Container::flac)
            return format == SampleFormat::int8 || format == SampleFormat::int16 || format == SampleFormat::int24;

        if (container == Container::aiff)
            return format != SampleFormat::lossy && format != SampleFormat::int8;

        return format != SampleFormat::lossy;
    }

    [[noreturn]] void throwCannotHold (Container container, SampleFormat format, const juce::String& shownOutput)
    {
        if (isLossy (container))
            throw FileError ("cannot write " + shownOutput + ": " + nameOf (container) + " is lossy and takes no --bits");

        const auto samples = isFloatingPoint (format) ? juce::String ("floating-point")
                                                      : (format == SampleFormat::lossy ? juce::String ("lossy-coded") : describe (format));
        throw FileError ("cannot write " + shownOutput + ": " + nameOf (container) + " holds no " + samples + " samples (--bits 16 or 24)");
    }

    //==============================================================================
    // libsndfile reports a failed open through globals, and every MP3 it opens initialises
    // mpg123, which is not made for parallel calls: files are opened one at a time.
    std::mutex& openingLock()
    {
        static std::mutex mutex;
        return mutex;
    }

    struct SndfileCloser
    {
        void operator() (SNDFILE* file) const noexcept { sf_close (file); }
    };

    using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

    /** A descriptor closed when it goes out of scope, unless it was released. */
    struct OwnedDescriptor
    {
        ~OwnedDescriptor()
        {
            if (descriptor >= 0)
                files::close (descriptor);
        }

        int release() noexcept { return std::exchange (descriptor, -1); }

        int descriptor;
    };

    /** libsndfile's text for an error, without its "Error : " or "System error : " and its full stop. */
    juce::String reasonFrom (const char* text)
    {
        const auto reason = juce::String (text).fromLastOccurrenceOf (" : ", false, false);
        return reason.endsWithChar ('.') ? reason.dropLastCharacters (1) : reason;
    }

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

    /** libsndfile's reading or writing through one of our descriptors, which it leaves open: on
        Windows it would close the system's handle under the C runtime's descriptor, so the
        descriptor is always closed by us, after libsndfile is done with it. */
    SNDFILE* openThroughDescriptor (int descriptor, int mode, SF_INFO& info)
    {
        const std::lock_guard<std::mutex> guard (openingLock());
        return sf_open_fd (descriptor, mode, &info, SF_FALSE);
    }

    /** libsndfile's reading of the file, or nothing if it is not audio that libsndfile knows. */
    SndfileHandle openForReading (int descriptor, SF_INFO& info) { return SndfileHandle (openThroughDescriptor (descriptor, SFM_READ, info)); }

    std::optional<Container> containerOfContent (int format)
    {
        switch (format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
            case SF_FORMAT_RF64:
                return Container::wav;
            case SF_FORMAT_AIFF:
                return Container::aiff;
            case SF_FORMAT_FLAC:
                return Container::flac;
            case SF_FORMAT_MPEG:
                return Container::mp3;
            case SF_FORMAT_OGG:
                if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS)
                    return Container::ogg;

                if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
                    return Container::opus;

                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    // Vorbis and Opus are both Ogg streams, and either is found in files of either extension.
    bool isContentOf (Container content, Container expected)
    {
        const auto isOgg = [] (Container c)
        { return c == Container::ogg || c == Container::opus; };
        return content == expected || (isOgg (content) && isOgg (expected));
    }

    std::optional<SampleFormat> sampleFormatOfContent (int format)
    {
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
                return SampleFormat::int8;
            case SF_FORMAT_PCM_16:
                return SampleFormat::int16;
            case SF_FORMAT_PCM_24:
                return SampleFormat::int24;
            case SF_FORMAT_PCM_32:
                return SampleFormat::int32;
            case SF_FORMAT_FLOAT:
                return SampleFormat::float32;
            case SF_FORMAT_DOUBLE:
                return SampleFormat::float64;
            case SF_FORMAT_VORBIS:
            case SF_FORMAT_OPUS:
            case SF_FORMAT_MPEG_LAYER_I:
            case SF_FORMAT_MPEG_LAYER_II:
            case SF_FORMAT_MPEG_LAYER_III:
                return SampleFormat::lossy;
            default:
                return std::nullopt;
        }
    }

    int bytesPerSample (SampleFormat format)
    {
        return format == SampleFormat::float64 ? 8 : (format == SampleFormat::float32 ? 4 : bitsOf (format) / 8);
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

    /** Reads the whole file to see how many frames it holds, and goes back to its start. */
    juce::int64 countFrames (SNDFILE* file, int channels, const juce::String& shownName)
    {
        std::vector<float> scratch ((size_t) framesPerSlice * (size_t) channels);
        juce::int64 frames = 0;

        for (sf_count_t read; (read = sf_readf_float (file, scratch.data(), framesPerSlice)) > 0;)
            frames += read;

        // With no frames, the end is the start, which libsndfile cannot always seek to.
        if (frames > 0 && sf_seek (file, 0, SEEK_SET) != 0)
            throw FileError (cannotRead (shownName, "it cannot be read from its start again"));

        return frames;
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

    //==============================================================================
    /** Triangular noise over (-1, 1) LSB, the sum of two independent uniform values in
        [-0.5, 0.5), from SplitMix64: small, fast and the same for the same seed everywhere. */
    class TpdfDither
    {
    public:
        explicit TpdfDither (juce::uint32 seed) noexcept
            : state (seed) {}

        double next() noexcept
        {
            const auto bits = nextBits();
            const auto first = (double) (bits >> 40), second = (double) (bits & 0xffffff);
            return (first + second) / 16777216.0 - 1.0;
        }

    private:
        juce::uint64 nextBits() noexcept
        {
            auto z = (state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            return z ^ (z >> 31);
        }

        juce::uint64 state;
    };

    /** How far a sample went, as stored, and how many were clipped to full scale. */
    struct WrittenLevels
    {
        juce::int64& clipped;
        float& peak;

        void noteStored (float magnitude) noexcept { peak = std::max (peak, magnitude); }
    };

    /** Samples as whole numbers of the given bits, in the top bits of an int as libsndfile takes
        them, with the dither given for each. NaN is silence; beyond full scale is clipped, and
        counted only when the sample itself was beyond it, not when dither took a full-scale
        sample a step over. Written without branches, on one channel at a time, so that the
        compiler keeps the levels in registers and works on several samples at once. */
    class Quantiser
    {
    public:
        explicit Quantiser (int bits)
            : fullScale (std::ldexp (1.0, bits - 1))
            , step (std::ldexp (1.0, 32 - bits))
        {
        }

        /** count samples from source to every stride-th place of destination, each with the
            dither at the same place of noise: as 16-bit numbers, or in the top bits of an int. */
        template <typename Whole>
        void quantise (const float* source, const double* noise, Whole* destination, size_t count, size_t stride) noexcept
        {
            for (size_t i = 0; i < count; ++i)
            {
                const auto sample = (double) source[i];
                const auto value = sample == sample ? sample : 0.0;
                clipped += std::abs (value) > 1.0 ? 1 : 0;

                // The clamp comes first, so that the floor is taken in the range of an int.
                auto level = value * fullScale + noise[i * stride] + 0.5;
                level = level < -fullScale ? -fullScale : level;
                level = level > fullScale - 1.0 ? fullScale - 1.0 : level;
                const auto truncated = (double) (int) level;
                level = truncated > level ? truncated - 1.0 : truncated;

                largestLevel = std::max (largestLevel, std::abs (level));
                if constexpr (std::is_same_v<Whole, short>)
                    destination[i * stride] = (short) level;
                else
                    destination[i * stride] = (int) (level * step);
            }
        }

        void done (WrittenLevels& levels) const noexcept
        {
            levels.clipped += clipped;
            levels.noteStored ((float) (largestLevel / fullScale));
        }

    private:
        const double fullScale, step;
        juce::int64 clipped = 0;
        double largestLevel = 0.0;
    };

    /** A sample for a lossy codec, which takes floats up to full scale. */
    float limitForCodec (float sample, WrittenLevels& levels)
    {
        if (std::isnan (sample))
            return 0.0f;

        if (std::abs (sample) > 1.0f)
            ++levels.clipped;

        const auto limited = juce::jlimit (-1.0f, 1.0f, sample);
        levels.noteStored (std::abs (limited));
        return limited;
    }

    /** A sample for a floating-point file, which holds any finite value as it is. */
    float keepFinite (float sample, WrittenLevels& levels)
    {
        const auto kept = std::isfinite (sample) ? sample : 0.0f;
        levels.noteStored (std::abs (kept));
        return kept;
    }

    //==============================================================================
    /** libsndfile's format for writing the encoding; WAV as RF64, which stays plain WAV while it
        is under 4 GB. */
    int sndfileFormatFor (Encoding encoding)
    {
        switch (encoding.container)
        {
            case Container::ogg:
                return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            case Container::opus:
                return SF_FORMAT_OGG | SF_FORMAT_OPUS;
            case Container::mp3:
                return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
            case Container::wav:
            case Container::aiff:
            case Container::flac:
                break;
        }

        const auto major = encoding.container == Container::wav ? SF_FORMAT_RF64
                                                                : (encoding.container == Container::aiff ? SF_FORMAT_AIFF : SF_FORMAT_FLAC);

        switch (encoding.sampleFormat)
        {
            case SampleFormat::int8:
                return major | (encoding.container == Container::wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
            case SampleFormat::int16:
                return major | SF_FORMAT_PCM_16;
            case SampleFormat::int24:
                return major | SF_FORMAT_PCM_24;
            case SampleFormat::int32:
                return major | SF_FORMAT_PCM_32;
            case SampleFormat::float32:
                return major | SF_FORMAT_FLOAT;
            case SampleFormat::float64:
                return major | SF_FORMAT_DOUBLE;
            case SampleFormat::lossy:
                break;
        }

        return 0;
    }

    bool setCompression (SNDFILE* file, double level)
    {
        return sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) == SF_TRUE;
    }

    /** Sets what the encoding needs before the first write: WAV the step down from RF64 to
        plain WAV, the lossy codecs a quality where the loss is hard to hear (Vorbis quality 0.6,
        about 190 kbit/s in stereo; Opus about 70 kbit/s a channel; MP3 LAME's VBR -V2). */
    bool prepareForWriting (SNDFILE* file, Encoding encoding, std::optional<double> quality)
    {
        // libsndfile's compression level runs the other way: 0 is the best quality.
        const auto compression = [quality] (double byDefault)
        { return quality.has_value() ? 1.0 - *quality : byDefault; };

        switch (encoding.container)
        {
            case Container::wav:
                return sf_command (file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) == SF_TRUE;
            case Container::ogg:
                return setCompression (file, compression (0.4));
            case Container::opus:
                return setCompression (file, compression (0.75));
            case Container::mp3:
            {
                // The bit-rate mode applies the compression level set before it.
                auto mode = (int) SF_BITRATE_MODE_VARIABLE;
                // LAME's very lowest setting takes no 44.1 or 48 kHz audio.
                return setCompression (file, std::min (compression (0.2), 0.98)) && sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof (mode)) == SF_TRUE;
            }
            case Container::aiff:
            case Container::flac:
                return true;
        }

        return false;
    }

    //==============================================================================
    // Where libsndfile puts things in a WAV file that it stepped down from RF64: a JUNK chunk
    // that held the ds64 chunk, then an extensible fmt chunk.
    constexpr size_t junkChunkAt = 12, fmtChunkAt = 44, fmtFieldsAt = fmtChunkAt + 8, subFormatAt = fmtFieldsAt + 24, fmtChunkEnd = fmtFieldsAt + 40;
    constexpr juce::uint16 extensibleTag = 0xfffe, pcmTag = 1;

    bool isSteppedDownExtensibleWav (const std::array<char, fmtChunkEnd>& header)
    {
        const auto* bytes = header.data();
        return std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0
               && std::memcmp (bytes + junkChunkAt, "JUNK", 4) == 0 && juce::ByteOrder::littleEndianInt (bytes + junkChunkAt + 4) == 24
               && std::memcmp (bytes + fmtChunkAt, "fmt ", 4) == 0 && juce::ByteOrder::littleEndianInt (bytes + fmtChunkAt + 4) == 40
               && juce::ByteOrder::littleEndianShort (bytes + fmtFieldsAt) == extensibleTag;
    }

    void writeLittleEndian (char* destination, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            destination[i] = (char) ((value >> (8 * i)) & 0xff);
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

    /** The sample rates a codec takes, or none for one that takes any. libsndfile finds out
        itself, but loses its MP3 encoder's memory when it does. */
    std::vector<int> ratesTakenBy (Container container)
    {
        if (container == Container::mp3)
            return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };

        if (container == Container::opus)
            return { 8000, 12000, 16000, 24000, 48000 };

        return {};
    }

    juce::String listOf (const std::vector<int>& rates)
    {
        juce::StringArray names;

        for (const auto rate : rates)
            names.add (juce::String (rate));

        return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
    }

    /** The rate as libsndfile takes it, or nothing for one that is not a whole number of Hz. */
    std::optional<int> wholeSampleRate (double sampleRate)
    {
        const auto inRange = sampleRate >= 1.0 && sampleRate <= (double) std::numeric_limits<int>::max();

        if (! inRange || std::floor (sampleRate) < sampleRate)
            return std::nullopt;

        return (int) sampleRate;
    }
} // namespace

//==============================================================================
void makeFolderChain (const juce::File& folder)
{
    // Workers that reach the same new folder at once would otherwise fail on each other's.
    static std::mutex making;
    const std::lock_guard<std::mutex> guard (making);

    if (folder.isDirectory())
        return;

    if (const auto made = folder.createDirectory(); made.failed())
        throw FileError ("cannot create the output folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
}

int bitsOf (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int8:
            return 8;
        case SampleFormat::int16:
            return 16;
        case SampleFormat::int24:
            return 24;
        case SampleFormat::int32:
            return 32;
        case SampleFormat::float32:
        case SampleFormat::float64:
        case SampleFormat::lossy:
            return 0;
    }

    return 0;
}

std::optional<Container> containerForExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".aif")
        return Container::aiff;

    return extension.isNotEmpty() ? containerForName (extension.substring (1)) : std::nullopt;
}

std::optional<Container> containerForName (const juce::String& name)
{
    for (const auto container : { Container::wav, Container::aiff, Container::flac, Container::ogg, Container::opus, Container::mp3 })
        if (name.equalsIgnoreCase (extensionFor (container).substring (1)))
            return container;

    return std::nullopt;
}

juce::String extensionFor (Container container)
{
    switch (container)
    {
        case Container::wav:
            return ".wav";
        case Container::aiff:
            return ".aiff";
        case Container::flac:
            return ".flac";
        case Container::ogg:
            return ".ogg";
        case Container::opus:
            return ".opus";
        case Container::mp3:
            return ".mp3";
    }

    return {};
}

Encoding chooseOutputEncoding (Encoding source, Container container, std::optional<SampleFormat> requested, const juce::String& shownOutput)
{
    if (requested.has_value())
    {
        jassert (*requested == SampleFormat::int16 || *requested == SampleFormat::int24 || *requested == SampleFormat::float32);

        if (! canHold (container, *requested))
            throwCannotHold (container, *requested, shownOutput);

        return { container, *requested };
    }

    if (isLossy (container))
        return { container, SampleFormat::lossy };

    // Floating point stays so only in WAV, where every reader takes it; 8 bits that a container
    // does not hold fit in 16 exactly.
    const auto keeps = canHold (container, source.sampleFormat) && (container == Container::wav || ! isFloatingPoint (source.sampleFormat));
    const auto widened = source.sampleFormat == SampleFormat::int8 ? SampleFormat::int16 : SampleFormat::int24;
    return { container, keeps ? source.sampleFormat : widened };
}

juce::String describe (Encoding encoding)
{
    const auto format = describe (encoding.sampleFormat);
    return nameOf (encoding.container) + (format.isEmpty() ? juce::String() : " " + format);
}

//==============================================================================
/** A WAV file whose data chunk declares a size of 0, as some writers to a pipe leave it, read
    by libsndfile through these functions: the same bytes, but with the size read as all ones,
    which libsndfile takes to mean up to the end of the file. */
struct AudioFileReader::StreamedWav
{
    static sf_count_t length (void* user) { return (sf_count_t) files::sizeOf (self (user).descriptor); }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& source = self (user);
        const auto base = whence == SEEK_CUR ? source.position : (whence == SEEK_END ? length (user) : 0);
        source.position = std::max ((sf_count_t) 0, base + offset);
        return source.position;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& source = self (user);
        const auto got = (sf_count_t) files::readAt (source.descriptor, destination, (size_t) count, source.position);

        if (got <= 0)
            return 0;

        for (auto at = std::max (source.position, source.sizeAt); at < std::min (source.position + got, source.sizeAt + 4); ++at)
            static_cast<unsigned char*> (destination)[at - source.position] = 0xff;

        source.position += got;
        return got;
    }

    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return self (user).position; }
    static StreamedWav& self (void* user) { return *static_cast<StreamedWav*> (user); }

    int descriptor;
    sf_count_t sizeAt;
    sf_count_t position = 0;
};

AudioFileReader::AudioFileReader (const juce::File& source, const juce::String& name)
    : AudioFileReader (source, containerOfInput (source, name), name)
{
}

AudioFileReader::AudioFileReader (const juce::File& source, Container expected, const juce::String& name)
    : shownName (name)
{
    SF_INFO info {};
    OwnedDescriptor opening { openRegularFile (source, shownName) };

    if (files::sizeOf (opening.descriptor) == 0)
        throw FileError (cannotRead (shownName, "the file is empty"));

    auto opened = openForReading (opening.descriptor, info);

    if (opened != nullptr && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.frames == 0
        && declaredChunkSize (opened.get(), "data") == 0)
        opened.reset (openStreamedWav (opening.descriptor, info));

    const auto content = opened != nullptr ? containerOfContent (info.format) : std::nullopt;

    if (! content.has_value() || ! isContentOf (*content, expected))
        throw FileError (cannotRead (shownName, "not " + withArticle (expected) + " file"));

    const auto sampleFormat = sampleFormatOfContent (info.format);

    if (! sampleFormat.has_value())
        throw FileError (cannotRead (shownName, "not " + withArticle (expected) + " file of whole-number or floating-point samples"));

    // libsndfile opens nothing without channels or a sample rate; a rate beyond any audio
    // interface's would only make the plug-in's buffers huge, and below 8 kHz audio could be read
    // but never measured.
    if (info.samplerate > highestSampleRate)
        throw FileError (cannotRead (shownName, "its sample rate, " + juce::String (info.samplerate) + " Hz, is above 768 kHz"));

    if (info.samplerate < lowestSampleRate)
        throw FileError (cannotRead (shownName, "its sample rate, " + juce::String (info.samplerate) + " Hz, is below 8 kHz"));

    encoding = { *content, *sampleFormat };
    channels = info.channels;
    sampleRate = info.samplerate;
    length = lengthOf (opened.get(), info, encoding, shownName);
    file = opened.release();
    descriptor = opening.release();
}

sf_private_tag* AudioFileReader::openStreamedWav (int source, SF_INFO& info)
{
    info = {};
    const auto sizeAt = dataSizeOffset (source);

    if (! sizeAt.has_value())
        return nullptr;

    streamed.reset (new StreamedWav { source, *sizeAt });
    static SF_VIRTUAL_IO functions { StreamedWav::length, StreamedWav::seek, StreamedWav::read, StreamedWav::write, StreamedWav::tell };
    const std::lock_guard<std::mutex> guard (openingLock());
    return sf_open_virtual (&functions, SFM_READ, &info, streamed.get());
}

AudioFileReader::~AudioFileReader()
{
    sf_close (file);
    files::close (descriptor);
}

void AudioFileReader::rewind()
{
    if (position == 0)
        return;

    if (sf_seek (file, 0, SEEK_SET) != 0)
        throw FileError (cannotRead (shownName, "it cannot be read from its start again"));

    position = 0;
}

void AudioFileReader::read (juce::AudioBuffer<float>& buffer, int count)
{
    jassert (buffer.getNumChannels() == channels && buffer.getNumSamples() >= count);

    if (count > length - position)
        throw FileError (cannotRead (shownName, "asked for audio beyond its end"));

    for (int done = 0; done < count;)
    {
        const auto frames = std::min (count - done, framesPerSlice);
        const auto total = (size_t) frames * (size_t) channels;
        interleaved.resize (total);

        // 16-bit samples come as they are stored, in one read, rather than through libsndfile's
        // conversion a few kilobytes at a time; scaled by a power of two, they are the same floats.
        if (encoding.sampleFormat == SampleFormat::int16)
        {
            shorts.resize (total);
            readFrames (sf_readf_short (file, shorts.data(), frames), frames);

            for (size_t i = 0; i < total; ++i)
                interleaved[i] = (float) shorts[i] * (1.0f / 32768.0f);
        }
        else
        {
            readFrames (sf_readf_float (file, interleaved.data(), frames), frames);
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* destination = buffer.getWritePointer (channel, done);

            for (int frame = 0; frame < frames; ++frame)
            {
                const auto sample = interleaved[(size_t) (frame * channels + channel)];
                const auto finite = std::isfinite (sample);
                nonFinite += finite ? 0 : 1;
                destination[frame] = finite ? sample : 0.0f;
            }
        }

        done += frames;
        position += frames;
    }
}

void AudioFileReader::readFrames (juce::int64 framesRead, int framesAsked) const
{
    if (framesRead != framesAsked)
        throw sf_error (file) == SF_ERR_SYSTEM ? FileError (cannotRead (shownName, reasonFrom (sf_strerror (file))))
                                               : holdsLessThanDeclared (shownName);
}

//==============================================================================
struct AudioFileWriter::Pimpl
{
    Pimpl (Encoding e, int numChannels, const juce::String& name, juce::uint32 ditherSeed)
        : encoding (e), channels (numChannels), shownName (name), dither (ditherSeed)
    {
    }

    ~Pimpl()
    {
        sndfile.reset();

        if (temporary.file != juce::File() && ! movedIntoPlace)
            PendingFiles::discard (temporary.file);

        if (temporary.descriptor >= 0)
            files::close (temporary.descriptor);
    }

    [[noreturn]] void fail (const juce::String& reason)
    {
        failed = true;
        throw FileError ("cannot write " + shownName + ": " + reason);
    }

    juce::String cannotHoldReason (double sampleRate) const
    {
        return describe (encoding) + " cannot hold " + juce::String (channels) + (channels == 1 ? " channel" : " channels")
               + " at " + juce::String (sampleRate) + " Hz";
    }

    /** libsndfile writes through the temporary file's descriptor, which is kept open after it is
        done to sync the file and check its size. */
    void open (double sampleRate)
    {
        SF_INFO info {};
        info.samplerate = wholeSampleRate (sampleRate).value_or (0);
        info.channels = channels;
        info.format = sndfileFormatFor (encoding);

        if (info.samplerate == 0 || sf_format_check (&info) == SF_FALSE)
            fail (cannotHoldReason (sampleRate));

        const auto rates = ratesTakenBy (encoding.container);

        if (! rates.empty() && std::find (rates.begin(), rates.end(), info.samplerate) == rates.end())
            fail (nameOf (encoding.container) + " holds only " + listOf (rates) + " Hz, not " + juce::String (info.samplerate) + " Hz");

        sndfile.reset (openThroughDescriptor (temporary.descriptor, SFM_WRITE, info));

        if (sndfile == nullptr)
            fail (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? cannotHoldReason (sampleRate) : reasonFrom (sf_strerror (nullptr)));

        if (! prepareForWriting (sndfile.get(), encoding, lossyQuality))
            fail (cannotHoldReason (sampleRate));
    }

    /** Writing ends with the first failure, or with the file's completion. */
    void checkStillWriting()
    {
        jassert (! failed && sndfile != nullptr);

        if (failed || sndfile == nullptr)
            fail ("its writing has already ended");
    }

    void write (const juce::AudioBuffer<float>& buffer, int start, int count, WrittenLevels levels)
    {
        jassert (buffer.getNumChannels() == channels && start + count <= buffer.getNumSamples());
        checkStillWriting();

        const auto* const* samples = buffer.getArrayOfReadPointers();

        for (int done = 0; done < count;)
        {
            const auto frames = std::min (count - done, framesPerSlice);
            writeSlice (samples, start + done, frames, levels);
            done += frames;
        }
    }

    void writeSlice (const float* const* samples, int start, int frames, WrittenLevels& levels)
    {
        const auto total = (size_t) frames * (size_t) channels;
        const auto bits = bitsOf (encoding.sampleFormat);
        sf_count_t written = 0;
        errno = 0;

        if (bits > 0)
        {
            // The dither of every sample first, in the order of the file's samples.
            noise.resize (total);

            for (auto& value : noise)
                value = bits <= 24 ? dither.next() : 0.0;

            Quantiser quantiser (bits);

            // 16-bit samples go to libsndfile as they are stored, which it writes in one go.
            if (bits == 16)
            {
                shorts.resize (total);

                for (int channel = 0; channel < channels; ++channel)
                    quantiser.quantise (samples[channel] + start, noise.data() + channel, shorts.data() + channel, (size_t) frames, (size_t) channels);

                written = sf_writef_short (sndfile.get(), shorts.data(), frames);

                if (meter != nullptr)
                    meter->addInterleaved (shorts.data(), frames);
            }
            else
            {
                wholeNumbers.resize (total);

                for (int channel = 0; channel < channels; ++channel)
                    quantiser.quantise (samples[channel] + start, noise.data() + channel, wholeNumbers.data() + channel, (size_t) frames, (size_t) channels);

                written = sf_writef_int (sndfile.get(), wholeNumbers.data(), frames);

                if (meter != nullptr)
                    meter->addInterleaved (wholeNumbers.data(), frames);
            }

            quantiser.done (levels);
        }
        else
        {
            floats.resize (total);
            const auto lossy = encoding.sampleFormat == SampleFormat::lossy;

            for (size_t i = 0; i < total; ++i)
            {
                const auto sample = samples[i % (size_t) channels][(size_t) start + i / (size_t) channels];
                floats[i] = lossy ? limitForCodec (sample, levels) : keepFinite (sample, levels);
            }

            written = sf_writef_float (sndfile.get(), floats.data(), frames);

            if (meter != nullptr)
                meter->addInterleaved (floats.data(), frames);
        }

        if (written != frames)
            fail (reasonForFailedWrite());

        framesWritten += frames;
        startWritingToDisk();
    }

    /** The disk is given what has been written every few megabytes, so that it writes while the
        audio is computed rather than all at the end, when the file is synced. */
    void startWritingToDisk()
    {
        constexpr juce::int64 bytesPerStart = 8 << 20;
        const auto position = files::positionOf (temporary.descriptor);

        if (position - bytesGivenToDisk >= bytesPerStart)
        {
            files::startWritingToDisk (temporary.descriptor, bytesGivenToDisk, position);
            bytesGivenToDisk = position;
        }
    }

    /** libsndfile's reason, or the system's when a codec's writer gives none of its own. */
    juce::String reasonForFailedWrite() const
    {
        const auto systemError = errno;
        return sf_error (sndfile.get()) != SF_ERR_SYSTEM && systemError != 0 ? juce::String (std::strerror (systemError))
                                                                             : reasonFrom (sf_strerror (sndfile.get()));
    }

    /** Completes the file and makes sure all of it is on the disk; its descriptor stays open. */
    void finish()
    {
        checkStillWriting();

        if (framesWritten == 0)
            startWithoutAudio();

        // The descriptor's position: how far the audio has reached.
        const auto endOfAudio = files::positionOf (temporary.descriptor);

        if (const auto error = sf_close (sndfile.release()); error != SF_ERR_NO_ERROR)
            fail (reasonFrom (sf_error_number (error)));

        if (encoding.container == Container::wav)
            makeWavHeaderPlain();

        if (isFloatingPoint (encoding.sampleFormat) && (encoding.container == Container::wav || encoding.container == Container::aiff))
            clearPeakTime();

        const auto size = files::syncToDisk (temporary.descriptor) == 0 ? files::sizeOf (temporary.descriptor) : -1;

        if (size < 0)
            fail (std::strerror (errno));

        if (size < endOfAudio)
            fail ("the file on disk came out incomplete");
    }

    /** FLAC, MP3 and Opus get their headers with the first audio, and without it their files
        would be empty. libsndfile cannot read back an Opus file of headers alone. */
    void startWithoutAudio()
    {
        if (encoding.container == Container::opus)
            fail ("there is no audio, and an Opus file of none cannot be read");

        if (encoding.container == Container::flac || encoding.container == Container::mp3)
            sf_command (sndfile.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }

    /** libsndfile writes a WAV file that stays under 4 GB with the extensible fmt chunk of RF64,
        which sox misreads for floating point and some older readers do not take; the plain fmt
        chunk says the same for them. */
    void makeWavHeaderPlain()
    {
        std::array<char, fmtChunkEnd> header {};
        const OwnedDescriptor reading { files::openRegularForReading (temporary.file) };

        if (reading.descriptor < 0)
            fail (std::strerror (errno));

        const auto read = files::readAt (reading.descriptor, header.data(), header.size(), 0);

        if (read != (juce::int64) header.size() || ! isSteppedDownExtensibleWav (header))
            return;

        const auto chunks = plainWavChunks (header);

        if (files::writeAt (temporary.descriptor, chunks.data(), chunks.size(), junkChunkAt) != (juce::int64) chunks.size())
            fail (std::strerror (errno));
    }

    /** libsndfile gives a floating-point WAV or AIFF file a PEAK chunk stamped with the time of
        writing, which it writes whatever it is asked; the stamp is set to zero ("not known"), so
        that the same audio always makes the same file. The peaks it holds stay. */
    void clearPeakTime()
    {
        std::array<char, 512> header {};
        const OwnedDescriptor reading { files::openRegularForReading (temporary.file) };

        if (reading.descriptor < 0)
            fail (std::strerror (errno));

        const auto read = (size_t) std::max ((juce::int64) 0, files::readAt (reading.descriptor, header.data(), header.size(), 0));
        const auto bigEndian = encoding.container == Container::aiff;
        const auto* audioChunk = bigEndian ? "SSND" : "data";

        // The chunks after "RIFF", "RF64" or "FORM", its size and its kind, up to the audio.
        for (size_t at = 12; at + 8 <= read;)
        {
            const auto* chunk = header.data() + at;
            const auto size = (size_t) (bigEndian ? juce::ByteOrder::bigEndianInt (chunk + 4) : juce::ByteOrder::littleEndianInt (chunk + 4));

            if (std::memcmp (chunk, audioChunk, 4) == 0)
                return;

            // The stamp follows the chunk's version.
            if (constexpr size_t stampAt = 12; std::memcmp (chunk, "PEAK", 4) == 0 && size >= 8 && at + stampAt + 4 <= read)
            {
                constexpr std::array<char, 4> notKnown {};

                if (files::writeAt (temporary.descriptor, notKnown.data(), notKnown.size(), (juce::int64) (at + stampAt)) != (juce::int64) notKnown.size())
                    fail (std::strerror (errno));

                return;
            }

            at += 8 + size + (size & 1);
        }
    }

    /** Opens the file as a reader of it would. A codec that could not write its last frames
        leaves its header without the length, which the reader then counts. */
    void checkItReadsBack()
    {
        auto complete = false;

        try
        {
            const AudioFileReader written (temporary.file, encoding.container, shownName);
            complete = written.getLength() == framesWritten && written.getNumChannels() == channels;
        }
        catch (const FileError&)
        {
        }

        if (! complete)
            fail ("the file on disk came out incomplete");
    }

    void moveOver (const juce::File& destination, bool mayReplace)
    {
        const auto error = PendingFiles::moveIntoPlace (temporary.file, destination, mayReplace);

        if (error == EEXIST)
            fail ("it already exists (--force replaces it)");

        if (error != 0)
            fail (std::strerror (error));

        movedIntoPlace = true;

        // Open until now, so that it stayed marked as being written; all of it is on the disk.
        files::close (std::exchange (temporary.descriptor, -1));
    }

    const Encoding encoding;
    const int channels;
    const juce::String shownName;
    TpdfDither dither;
    PendingFiles::Temporary temporary;
    SndfileHandle sndfile;
    juce::int64 framesWritten = 0, bytesGivenToDisk = 0;
    LoudnessMeter* meter = nullptr;
    std::optional<double> lossyQuality;
    bool failed = false, completed = false, movedIntoPlace = false;
    std::vector<int> wholeNumbers;
    std::vector<short> shorts;
    std::vector<double> noise;
    std::vector<float> floats;
};

AudioFileWriter::AudioFileWriter (const juce::File& targetFile, Encoding encoding, double sampleRate, int channels, const juce::String& shownName, juce::uint32 ditherSeed, bool makeFolder, std::optional<double> lossyQuality)
    : pimpl (std::make_unique<Pimpl> (encoding, channels, shownName, ditherSeed))
    , target (targetFile)
{
    pimpl->lossyQuality = lossyQuality;

    const auto folder = target.getParentDirectory();

    if (makeFolder)
        makeFolderChain (folder);

    if (! folder.isDirectory())
        throw FileError ("output folder does not exist: " + folder.getFullPathName());

    if (! canHold (encoding.container, encoding.sampleFormat))
        throwCannotHold (encoding.container, encoding.sampleFormat, shownName);

    pimpl->temporary = PendingFiles::createBeside (target, shownName);
    pimpl->open (sampleRate);
}

AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    pimpl->write (buffer, start, count, { clipped, peak });
}

void AudioFileWriter::measureWith (LoudnessMeter& meter) noexcept
{
    pimpl->meter = &meter;
}

void AudioFileWriter::complete()
{
    pimpl->finish();
    pimpl->checkItReadsBack();
    pimpl->completed = true;
}

std::unique_ptr<AudioFileReader> AudioFileWriter::openWritten() const
{
    jassert (pimpl->completed);
    return std::unique_ptr<AudioFileReader> (new AudioFileReader (pimpl->temporary.file, pimpl->encoding.container, pimpl->shownName));
}

void AudioFileWriter::commit (bool mayReplace)
{
    if (! pimpl->completed)
        complete();

    pimpl->moveOver (target, mayReplace);
}
} // namespace levelling
