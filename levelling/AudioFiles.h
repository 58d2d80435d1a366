#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <stdexcept>

struct sf_private_tag;
struct SF_INFO;

namespace levelling
{
class LoudnessMeter;

/** A problem with one file that ends the work on it: its message names the file and says why. */
struct FileError : std::runtime_error
{
    explicit FileError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

/** The kinds of audio file read and written, chosen by the file's extension. */
enum class Container
{
    wav, // .wav; RF64 when it grows past 4 GB
    aiff, // .aif, .aiff
    flac, // .flac
    ogg, // .ogg (Vorbis)
    opus, // .opus
    mp3 // .mp3
};

/** How samples are stored: whole numbers of a bit depth, floating point, or a lossy codec's own. */
enum class SampleFormat
{
    int8,
    int16,
    int24,
    int32,
    float32,
    float64,
    lossy
};

/** A file's container and sample format together. */
struct Encoding
{
    Container container = Container::wav;
    SampleFormat sampleFormat = SampleFormat::float32;

    bool operator== (const Encoding& other) const noexcept { return container == other.container && sampleFormat == other.sampleFormat; }
};

/** The container a file's extension names, in any letter case, or nothing for any other. */
std::optional<Container> containerForExtension (const juce::File& file);

/** The bits of a whole-number sample format (8, 16, 24, 32), or 0 for floating point and lossy. */
int bitsOf (SampleFormat format);

/** The container named on the command line ("wav", "aiff", "flac", "ogg", "opus", "mp3"). */
std::optional<Container> containerForName (const juce::String& name);

/** The extension files of the container are written with, dot included (".wav", ".aiff", ...). */
juce::String extensionFor (Container container);

/** The encoding an output gets: the source's sample format in the given container when the
    container holds it (a lossy source written to a lossless container becomes 24-bit, a lossless
    one written to a lossy container becomes lossy, floating point written to AIFF or FLAC
    becomes 24-bit, 8-bit written to AIFF 16-bit), or the requested sample format, which must be int16, int24 or float32.
    Throws FileError, naming the output, when the container cannot hold the requested format
    (FLAC and the lossy containers hold no floating point; lossy containers no bit depth). */
Encoding chooseOutputEncoding (Encoding source, Container container, std::optional<SampleFormat> requested, const juce::String& shownOutput);

/** A short description for tables and messages: "WAV 16-bit", "FLAC 24-bit", "WAV 32-bit float", "Ogg Vorbis". */
juce::String describe (Encoding encoding);

/** Makes the folder and any missing folders above it; throws FileError with the system's reason
    when that fails. */
void makeFolderChain (const juce::File& folder);

/** Audio that is read from its start to its end in blocks: a file or a buffer in memory. */
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLength() const = 0;

    /** Goes back to the start, for another pass over the same audio. */
    virtual void rewind() = 0;

    /** Reads the next count frames into the start of the buffer, which has getNumChannels()
        channels and room for them. Throws FileError if they cannot all be read. */
    virtual void read (juce::AudioBuffer<float>& buffer, int count) = 0;
};

/** An audio file opened for reading with libsndfile. */
class AudioFileReader final : public AudioInput
{
public:
    /** Opens the file; throws FileError, with shownName in the message, for a missing file, a
        folder ("... is a folder"), something other than a regular file, a file that cannot be
        opened, an extension that is not one of the containers', content that is not audio of
        that container, a header declaring more audio than the file holds, or a sample rate
        below 8 kHz or above 768 kHz, the rates the levelling measures. An MP3 file's length is
        counted, as its header may only estimate it. */
    AudioFileReader (const juce::File& file, const juce::String& shownName);
    ~AudioFileReader() override;

    int getNumChannels() const override { return channels; }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLength() const override { return length; }
    Encoding getEncoding() const noexcept { return encoding; }

    void rewind() override;

    /** Reads samples as floats, whole numbers scaled so that full scale is 1; a sample that is
        NaN or infinite in a floating-point file is read as 0 and counted. */
    void read (juce::AudioBuffer<float>& buffer, int count) override;

    /** How many samples read so far were NaN or infinite and were read as silence. */
    juce::int64 getNonFiniteSamples() const noexcept { return nonFinite; }

private:
    friend class AudioFileWriter;

    /** Opens the file as the container, whatever its name: the writer's check of its temporary file. */
    AudioFileReader (const juce::File& file, Container container, const juce::String& shownName);

    struct StreamedWav;

    /** libsndfile's reading of a WAV file whose data chunk declares no size (see StreamedWav),
        or null if its chunks lead to no data chunk. */
    sf_private_tag* openStreamedWav (int source, SF_INFO& info);

    /** Throws the FileError of a read that gave fewer frames than were asked for. */
    void readFrames (juce::int64 framesRead, int framesAsked) const;

    juce::String shownName;
    std::unique_ptr<StreamedWav> streamed; // before file, which reads through it
    sf_private_tag* file = nullptr;
    int descriptor = -1;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0, position = 0, nonFinite = 0;
    Encoding encoding;
    std::vector<float> interleaved;
    std::vector<short> shorts;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};

/** A file written beside its target as a hidden temporary file and moved over it only once all of
    it is on the disk: until then, and whenever writing fails, the target is left as it was, and
    the temporary file is deleted when this goes away. The temporary file is one of the pending
    files that a signal removes (PendingFiles.h). */
class AudioFileWriter
{
public:
    /** Starts writing; throws FileError if the folder does not exist (with makeFolder, if it
        and the folders above it cannot be made), or the file cannot be created in the encoding
        with this rate and channel count. Whole-number encodings of 24
        bits or fewer are dithered with TPDF noise from a generator seeded with ditherSeed, so the
        same audio and seed always give the same file. A lossy codec encodes at lossyQuality,
        from 0 (the smallest file) to 1 (the best sound), or at a quality of its own that keeps
        speech transparent: Vorbis 0.6, Opus 0.25, MP3 0.8. */
    AudioFileWriter (const juce::File& target, Encoding encoding, double sampleRate, int channels, const juce::String& shownName, juce::uint32 ditherSeed, bool makeFolder = false, std::optional<double> lossyQuality = std::nullopt);
    ~AudioFileWriter();

    /** Appends the buffer's samples from start; throws FileError if the write fails. In every
        encoding but floating point, a sample beyond full scale is clipped to it and counted (a
        full-scale sample that dither takes a step over is stored at full scale, uncounted). A NaN
        sample is written as silence, and so is an infinite one in floating point. */
    void write (const juce::AudioBuffer<float>& buffer, int start, int count);

    /** Completes the file, makes sure it is on the disk and reads it back to check its length
        and channels; nothing more can be written. Throws FileError on any failure. */
    void complete();

    /** The completed file, opened for reading as a reader of the target would read it. */
    std::unique_ptr<AudioFileReader> openWritten() const;

    /** Completes the file if that is not done, and moves it over the target, replacing a file
        there only if allowed to. Throws FileError on any failure, leaving the target as it was. */
    void commit (bool mayReplace);

    /** From now on, every sample is also given to the meter as it is stored in the file: after
        dither and clipping, as a reader of a lossless file reads it back. */
    void measureWith (LoudnessMeter& meter) noexcept;

    /** How many samples were clipped at full scale so far. */
    juce::int64 getClippedSamples() const noexcept { return clipped; }

    /** The largest magnitude written so far, as stored in the file (after dither and clipping),
        with full scale 1. */
    float getPeakWritten() const noexcept { return peak; }

    const juce::File& getTarget() const noexcept { return target; }

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
    juce::File target;
    juce::int64 clipped = 0;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};
} // namespace levelling
