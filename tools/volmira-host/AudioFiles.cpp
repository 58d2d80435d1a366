#include "AudioFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace host
{
namespace
{
    std::unique_ptr<juce::AudioFormat> makeFormat (FileFormat format)
    {
        switch (format)
        {
            case FileFormat::wav:
                return std::make_unique<juce::WavAudioFormat>();
            case FileFormat::aiff:
                return std::make_unique<juce::AiffAudioFormat>();
            case FileFormat::flac:
                return std::make_unique<juce::FlacAudioFormat>();
        }

        return {};
    }

    const char* describe (FileFormat format)
    {
        switch (format)
        {
            case FileFormat::wav:
                return "a WAV file";
            case FileFormat::aiff:
                return "an AIFF file";
            case FileFormat::flac:
                return "a FLAC file";
        }

        return "";
    }

    // Floating point survives only in WAV; the others get the most bits their writers offer.
    int bitsPerSampleFor (FileFormat format)
    {
        return format == FileFormat::wav ? 32 : 24;
    }

    // A WAV or AIFF header can declare gigabytes of audio that the file does not hold; mapping the
    // data chunk shows how much of it is really there.
    bool holdsDeclaredAudio (const juce::File& file, FileFormat format, juce::int64 lengthInSamples)
    {
        if (lengthInSamples == 0 || format == FileFormat::flac)
            return true;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (makeFormat (format)->createMemoryMappedReader (file));
        return mapped != nullptr && mapped->mapEntireFile()
               && mapped->getMappedSection() == juce::Range<juce::int64> (0, lengthInSamples);
    }

    /** A file stream that notices a reader asking for more once the whole file has been read: the
    FLAC reader does so when the file ends before the audio its header declares, and then pads
    the rest with silence. Reads while the reader is being opened do not count. */
    class WatchedFileStream final : public juce::InputStream
    {
    public:
        explicit WatchedFileStream (const juce::File& f)
            : file (f) {}

        bool failedToOpen() const { return file.failedToOpen(); }
        juce::Result getStatus() const { return file.getStatus(); }
        bool wasReadPastItsEnd() const noexcept { return readPastEnd; }
        void startWatching() noexcept { watching = true; }

        juce::int64 getTotalLength() override { return file.getTotalLength(); }
        bool isExhausted() override
        {
            const auto exhausted = file.isExhausted();
            readPastEnd = readPastEnd || (watching && exhausted);
            return exhausted;
        }
        juce::int64 getPosition() override { return file.getPosition(); }
        bool setPosition (juce::int64 position) override { return file.setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            readPastEnd = readPastEnd || (watching && maxBytes > 0 && file.isExhausted());
            return file.read (destination, maxBytes);
        }

    private:
        juce::FileInputStream file;
        bool watching = false, readPastEnd = false;
    };

    /** Passes everything on to a file stream that outlives it, and remembers how far the file was
    written: an audio writer owns and deletes its stream, but only after the writer has gone is
    a FLAC file complete, and the file stream then still says whether any write failed. */
    class FileStreamView final : public juce::OutputStream
    {
    public:
        FileStreamView (juce::FileOutputStream& s, juce::int64& endOfWrites)
            : file (s), end (endOfWrites) {}

        void flush() override { file.flush(); }
        bool setPosition (juce::int64 position) override { return file.setPosition (position); }
        juce::int64 getPosition() override { return file.getPosition(); }

        bool write (const void* data, size_t bytes) override
        {
            const auto written = file.write (data, bytes);
            end = std::max (end, file.getPosition());
            return written;
        }

    private:
        juce::FileOutputStream& file;
        juce::int64& end;
    };

    juce::String cannotWrite (const juce::String& shownName, const juce::String& reason)
    {
        return "cannot write " + shownName + (reason.isEmpty() ? juce::String() : ": " + reason);
    }
} // namespace

std::optional<FileFormat> formatForExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav")
        return FileFormat::wav;

    if (extension == ".aif" || extension == ".aiff")
        return FileFormat::aiff;

    if (extension == ".flac")
        return FileFormat::flac;

    return std::nullopt;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, const juce::String& shownName)
{
    if (! file.existsAsFile())
        throw FileError ("input file not found: " + shownName);

    const auto format = formatForExtension (file);

    if (! format.has_value())
        throw FileError ("cannot read " + shownName + ": not a .wav, .aif, .aiff or .flac file");

    auto stream = std::make_unique<WatchedFileStream> (file);

    if (stream->failedToOpen())
        throw FileError ("cannot read " + shownName + ": " + stream->getStatus().getErrorMessage());

    auto& watched = *stream;
    std::unique_ptr<juce::AudioFormatReader> reader (makeFormat (*format)->createReaderFor (stream.release(), true));

    // A format that cannot read the file deletes the stream with it.
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
        throw FileError ("cannot read " + shownName + ": not " + describe (*format));

    watched.startWatching();

    if (! holdsDeclaredAudio (file, *format, reader->lengthInSamples))
        throw FileError ("cannot read " + shownName + ": the file holds less audio than its header declares");

    return reader;
}

void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start, int count, const juce::String& shownName)
{
    // The reader pads a failed read with silence, so the stream says whether it failed.
    const auto read = reader.read (&buffer, 0, count, start, true, true);
    const auto* stream = dynamic_cast<const WatchedFileStream*> (reader.input);

    if (stream != nullptr && stream->wasReadPastItsEnd())
        throw FileError ("cannot read " + shownName + ": the file holds less audio than its header declares");

    if (! read || (stream != nullptr && stream->getStatus().failed()))
        throw FileError ("cannot read " + shownName);
}

//==============================================================================
AtomicAudioFileWriter::AtomicAudioFileWriter (const juce::File& targetFile, FileFormat fileFormat, double sampleRate, int numChannels, const juce::String& name)
    : target (targetFile)
    , format (fileFormat)
    , shownName (name)
    , temporary (targetFile, juce::TemporaryFile::useHiddenFile)
    , channels (numChannels)
{
    if (! target.getParentDirectory().isDirectory())
        throw FileError ("output folder does not exist: " + target.getParentDirectory().getFullPathName());

    file = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (file->failedToOpen())
        failWith (file->getStatus().getErrorMessage());

    auto view = std::make_unique<FileStreamView> (*file, endOfWrites);
    writer.reset (makeFormat (format)->createWriterFor (view.get(), sampleRate, (unsigned int) channels, bitsPerSampleFor (format), {}, 0));
    if (writer == nullptr)
        throw FileError ("cannot write " + juce::String (describe (format)).fromFirstOccurrenceOf (" ", false, false)
                         + " file with " + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz");

    view.release(); // the writer owns it now
}

AtomicAudioFileWriter::~AtomicAudioFileWriter() = default;

void AtomicAudioFileWriter::failWith (const juce::String& reason) const
{
    throw FileError (cannotWrite (shownName, reason));
}

void AtomicAudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (! writer->writeFromAudioSampleBuffer (buffer, start, count))
        failWith (file->getStatus().getErrorMessage());

    samplesWritten += count;
}

void AtomicAudioFileWriter::commit (bool mayReplace)
{
    writer.reset(); // completes the file's header; the writer deletes its view of the stream
    file->flush(); // writes out the buffer and syncs: a full disk may only show here
    const auto status = file->getStatus();
    file.reset();

    // FileOutputStream does not report every short write, so the disk is asked what it holds.
    if (status.failed() || temporary.getFile().getSize() < endOfWrites)
        failWith (status.failed() ? status.getErrorMessage() : juce::String());

    const auto reader = openAudioFile (temporary.getFile(), shownName);

    if ((int) reader->numChannels != channels || reader->lengthInSamples != samplesWritten)
        failWith ("the file on disk came out incomplete");

    moveIntoPlace (mayReplace);
}

void AtomicAudioFileWriter::moveIntoPlace (bool mayReplace)
{
    if (mayReplace)
    {
        if (! temporary.overwriteTargetFileWithTemporary())
            failWith ({});

        return;
    }

    // Moved only if nothing is there, in one step: a file that appeared meanwhile is kept.
    const auto from = temporary.getFile().getFullPathName();
    const auto to = target.getFullPathName();

    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) != 0)
        failWith (errno == EEXIST ? juce::String ("it already exists (--force replaces it)")
                                  : juce::String (std::strerror (errno)));
}
} // namespace host
