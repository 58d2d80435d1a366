#include "AudioFileWriter.h"

#include "Dither.h"
#include "Headers.h"
#include "Libsndfile.h"
#include "PendingFiles.h"
#include "SystemFiles.h"

#include "Loudness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace levelling
{
namespace
{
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
        info.format = libsndfile::sndfileFormatFor (encoding);

        if (info.samplerate == 0 || sf_format_check (&info) == SF_FALSE)
            fail (cannotHoldReason (sampleRate));

        const auto rates = ratesTakenBy (encoding.container);

        if (! rates.empty() && std::find (rates.begin(), rates.end(), info.samplerate) == rates.end())
            fail (nameOf (encoding.container) + " holds only " + listOf (rates) + " Hz, not " + juce::String (info.samplerate) + " Hz");

        sndfile.reset (libsndfile::openThroughDescriptor (temporary.descriptor, SFM_WRITE, info));

        if (sndfile == nullptr)
            fail (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? cannotHoldReason (sampleRate) : libsndfile::reasonFrom (sf_strerror (nullptr)));

        if (! libsndfile::prepareForWriting (sndfile.get(), encoding, lossyQuality))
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
            const auto frames = std::min (count - done, libsndfile::framesPerSlice);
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
                                                                             : libsndfile::reasonFrom (sf_strerror (sndfile.get()));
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
            fail (libsndfile::reasonFrom (sf_error_number (error)));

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
        std::array<char, headers::fmtChunkEnd> header {};
        const libsndfile::OwnedDescriptor reading { files::openRegularForReading (temporary.file) };

        if (reading.descriptor < 0)
            fail (std::strerror (errno));

        const auto read = files::readAt (reading.descriptor, header.data(), header.size(), 0);

        if (read != (juce::int64) header.size() || ! headers::isSteppedDownExtensibleWav (header))
            return;

        const auto chunks = headers::plainWavChunks (header);

        if (files::writeAt (temporary.descriptor, chunks.data(), chunks.size(), headers::junkChunkAt) != (juce::int64) chunks.size())
            fail (std::strerror (errno));
    }

    /** libsndfile gives a floating-point WAV or AIFF file a PEAK chunk stamped with the time of
        writing, which it writes whatever it is asked; the stamp is set to zero ("not known"), so
        that the same audio always makes the same file. The peaks it holds stay. */
    void clearPeakTime()
    {
        std::array<char, 512> header {};
        const libsndfile::OwnedDescriptor reading { files::openRegularForReading (temporary.file) };

        if (reading.descriptor < 0)
            fail (std::strerror (errno));

        const auto read = (size_t) std::max ((juce::int64) 0, files::readAt (reading.descriptor, header.data(), header.size(), 0));
        const auto stampAt = headers::peakTimeStampAt (header.data(), read, encoding.container == Container::aiff);
        constexpr std::array<char, 4> notKnown {};

        if (stampAt.has_value() && files::writeAt (temporary.descriptor, notKnown.data(), notKnown.size(), (juce::int64) *stampAt) != (juce::int64) notKnown.size())
            fail (std::strerror (errno));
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
    libsndfile::SndfileHandle sndfile;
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
