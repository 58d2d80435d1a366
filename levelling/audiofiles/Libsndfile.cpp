#include "Libsndfile.h"

#include "SystemFiles.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace levelling::libsndfile
{
namespace
{
    bool setCompression (SNDFILE* file, double level)
    {
        return sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) == SF_TRUE;
    }

    /** libsndfile's virtual I/O on one of our descriptors, whose number is the user data: the
        file's position is the descriptor's own, as it is when libsndfile holds the descriptor. */
    struct DescriptorCalls
    {
        static int descriptorOf (void* user) { return (int) reinterpret_cast<intptr_t> (user); }
        static sf_count_t length (void* user) { return files::sizeOf (descriptorOf (user)); }
        static sf_count_t seek (sf_count_t offset, int whence, void* user) { return files::seek (descriptorOf (user), offset, whence); }
        static sf_count_t read (void* destination, sf_count_t count, void* user) { return std::max ((sf_count_t) 0, (sf_count_t) files::read (descriptorOf (user), destination, (size_t) count)); }
        static sf_count_t write (const void* source, sf_count_t count, void* user) { return std::max ((sf_count_t) 0, (sf_count_t) files::write (descriptorOf (user), source, (size_t) count)); }
        static sf_count_t tell (void* user) { return files::positionOf (descriptorOf (user)); }
    };
} // namespace

// libsndfile reports a failed open through globals, and every MP3 it opens initialises
// mpg123, which is not made for parallel calls: files are opened one at a time.
std::mutex& openingLock()
{
    static std::mutex mutex;
    return mutex;
}

/** libsndfile's text for an error, without its "Error : " or "System error : " and its full stop. */
juce::String reasonFrom (const char* text)
{
    const auto reason = juce::String (text).fromLastOccurrenceOf (" : ", false, false);
    return reason.endsWithChar ('.') ? reason.dropLastCharacters (1) : reason;
}

/** libsndfile's reading or writing through one of our descriptors, which stays open and ours to
    close, after libsndfile is done with it (see files::lendToLibrary). */
SNDFILE* openThroughDescriptor (int descriptor, int mode, SF_INFO& info)
{
    const auto lent = files::lendToLibrary (descriptor);

    if (lent.descriptor < 0)
        return nullptr;

    const std::lock_guard<std::mutex> guard (openingLock());

    if (lent.throughCalls)
    {
        static SF_VIRTUAL_IO calls { DescriptorCalls::length, DescriptorCalls::seek, DescriptorCalls::read, DescriptorCalls::write, DescriptorCalls::tell };
        return sf_open_virtual (&calls, mode, &info, reinterpret_cast<void*> ((intptr_t) lent.descriptor));
    }

    return sf_open_fd (lent.descriptor, mode, &info, lent.libraryCloses ? SF_TRUE : SF_FALSE);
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
} // namespace levelling::libsndfile
