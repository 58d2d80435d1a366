#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <stdexcept>

namespace host
{
/** A problem with one file that ends the work on it: its message names the file and says why. */
struct FileError : std::runtime_error
{
    explicit FileError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

/** The audio file formats read and written, chosen by the file's extension: WAV (written as
    32-bit float), AIFF and FLAC (written with 24 bits). */
enum class FileFormat
{
    wav,
    aiff,
    flac
};

/** The format a file's extension names (.wav, .aif or .aiff, .flac, in any letter case), or
    nothing for any other extension. */
std::optional<FileFormat> formatForExtension (const juce::File& file);

/** A reader for an audio file of the format its extension names, which holds all the audio its
    header declares. Throws FileError for a missing, unreadable, unsupported or malformed file.
    shownName is how messages name the file. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, const juce::String& shownName);

/** Reads samples into the start of the buffer; throws FileError if the file cannot be read. */
void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start, int count, const juce::String& shownName);

/** A file written beside its target and moved over it only once all of it is on the disk: until
    then, and whenever writing fails, the target is left as it was, and the temporary file is
    deleted when this goes away. */
class AtomicAudioFileWriter
{
public:
    /** Starts writing; throws FileError if the folder does not exist or the file cannot be
        created in the given format with this rate and channel count. */
    AtomicAudioFileWriter (const juce::File& target, FileFormat format, double sampleRate, int channels, const juce::String& shownName);
    ~AtomicAudioFileWriter();

    /** Appends samples; throws FileError if the write fails. */
    void write (const juce::AudioBuffer<float>& buffer, int start, int count);

    /** Flushes the file, checks what reached the disk and moves it over the target, replacing a
        file there only if allowed to. Throws FileError on any failure. */
    void commit (bool mayReplace);

    const juce::File& getTarget() const noexcept { return target; }

private:
    [[noreturn]] void failWith (const juce::String& reason) const;
    void moveIntoPlace (bool mayReplace);

    juce::File target;
    FileFormat format;
    juce::String shownName;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    juce::int64 endOfWrites = 0; // how far into the file anything was written
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 samplesWritten = 0;
    int channels;
};
} // namespace host
