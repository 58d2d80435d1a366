#include "AudioFileReader.h"

#include "Libsndfile.h"
#include "Probe.h"
#include "SystemFiles.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace levelling
{
namespace
{
    // The rates the levelling measures and limits: its true-peak meter and limiter take no others.
    constexpr int lowestSampleRate = 8000, highestSampleRate = 768000;
} // namespace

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
    : AudioFileReader (source, probe::containerOfInput (source, name), name)
{
}

AudioFileReader::AudioFileReader (const juce::File& source, Container expected, const juce::String& name)
    : shownName (name)
{
    SF_INFO info {};
    libsndfile::OwnedDescriptor opening { probe::openRegularFile (source, shownName) };

    if (files::sizeOf (opening.descriptor) == 0)
        throw FileError (probe::cannotRead (shownName, "the file is empty"));

    auto opened = libsndfile::openForReading (opening.descriptor, info);

    if (opened != nullptr && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.frames == 0
        && probe::declaredChunkSize (opened.get(), "data") == 0)
        opened.reset (openStreamedWav (opening.descriptor, info));

    const auto content = opened != nullptr ? libsndfile::containerOfContent (info.format) : std::nullopt;

    if (! content.has_value() || ! probe::isContentOf (*content, expected))
        throw FileError (probe::cannotRead (shownName, "not " + withArticle (expected) + " file"));

    const auto sampleFormat = libsndfile::sampleFormatOfContent (info.format);

    if (! sampleFormat.has_value())
        throw FileError (probe::cannotRead (shownName, "not " + withArticle (expected) + " file of whole-number or floating-point samples"));

    // libsndfile opens nothing without channels or a sample rate; a rate beyond any audio
    // interface's would only make the plug-in's buffers huge, and below 8 kHz audio could be read
    // but never measured.
    if (info.samplerate > highestSampleRate)
        throw FileError (probe::cannotRead (shownName, "its sample rate, " + juce::String (info.samplerate) + " Hz, is above 768 kHz"));

    if (info.samplerate < lowestSampleRate)
        throw FileError (probe::cannotRead (shownName, "its sample rate, " + juce::String (info.samplerate) + " Hz, is below 8 kHz"));

    encoding = { *content, *sampleFormat };
    channels = info.channels;
    sampleRate = info.samplerate;
    length = probe::lengthOf (opened.get(), info, encoding, shownName);
    file = opened.release();
    descriptor = opening.release();
}

sf_private_tag* AudioFileReader::openStreamedWav (int source, SF_INFO& info)
{
    info = {};
    const auto sizeAt = probe::dataSizeOffset (source);

    if (! sizeAt.has_value())
        return nullptr;

    streamed.reset (new StreamedWav { source, *sizeAt });
    static SF_VIRTUAL_IO functions { StreamedWav::length, StreamedWav::seek, StreamedWav::read, StreamedWav::write, StreamedWav::tell };
    const std::lock_guard<std::mutex> guard (libsndfile::openingLock());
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
        throw FileError (probe::cannotRead (shownName, "it cannot be read from its start again"));

    position = 0;
}

void AudioFileReader::seek (juce::int64 frame)
{
    if (frame < 0 || frame > length)
        throw FileError (probe::cannotRead (shownName, "asked for audio beyond its end"));

    if (encoding.sampleFormat == SampleFormat::lossy)
    {
        // libsndfile's seeks in lossy streams can land on the wrong samples (Vorbis after a
        // position near the start, or near the end at high rates; MP3 below 32 kHz), so the
        // stream is decoded up to the frame: from where it is, or from its start to go back.
        if (frame < position)
            rewind();

        while (position < frame)
        {
            const auto frames = (int) std::min<juce::int64> (frame - position, libsndfile::framesPerSlice);
            interleaved.resize ((size_t) frames * (size_t) channels);
            readFrames (sf_readf_float (file, interleaved.data(), frames), frames);
            position += frames;
        }

        return;
    }

    // Nothing is read at the end, where libsndfile cannot always go (a file whose length was
    // counted); the next seek or rewind goes back from wherever libsndfile is.
    if (frame < length && sf_seek (file, frame, SEEK_SET) != frame)
        throw FileError (probe::cannotRead (shownName, "it cannot be read from " + juce::String (frame) + " samples in"));

    position = frame;
}

void AudioFileReader::read (juce::AudioBuffer<float>& buffer, int count)
{
    jassert (buffer.getNumChannels() == channels && buffer.getNumSamples() >= count);

    if (count > length - position)
        throw FileError (probe::cannotRead (shownName, "asked for audio beyond its end"));

    for (int done = 0; done < count;)
    {
        const auto frames = std::min (count - done, libsndfile::framesPerSlice);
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
        throw sf_error (file) == SF_ERR_SYSTEM ? FileError (probe::cannotRead (shownName, libsndfile::reasonFrom (sf_strerror (file))))
                                               : probe::holdsLessThanDeclared (shownName);
}
} // namespace levelling
