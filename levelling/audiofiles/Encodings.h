#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace levelling
{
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

/** The container's name in messages: "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus", "MP3". */
juce::String nameOf (Container container);

/** The name with its article, for "not a WAV file", "not an MP3 file". */
juce::String withArticle (Container container);

bool isLossy (Container container);
bool isFloatingPoint (SampleFormat format);

/** Whether files of the container can be written with samples of the format. libsndfile
    counts the pad byte of an 8-bit AIFF file of an odd length as one more frame, so AIFF is
    written with 16 bits or more. */
bool canHold (Container container, SampleFormat format);

/** Throws the FileError, naming the output, that says the container cannot hold the format. */
[[noreturn]] void throwCannotHold (Container container, SampleFormat format, const juce::String& shownOutput);
} // namespace levelling
