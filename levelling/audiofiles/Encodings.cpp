/*
 * Decides which sample format goes into which container, and gives both their names for messages
 * and file extensions. chooseOutputEncoding settles the output's encoding from the request, the
 * container and the source, with canHold as the rule for valid pairs and throwCannotHold for the
 * refusal. AudioFileWriter checks the same rule again before it creates its temporary file. The
 * functions share no state, so they can be called in any order.
 */
#include "Encodings.h"

#include "FileError.h"

namespace levelling
{
namespace
{
    // Lossy gives an empty string, which the overload for a whole Encoding takes as a sign to show
    // the container's name alone.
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
} // namespace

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

// The article follows the sound, not the spelling: "an MP3" but "a FLAC".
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

// Lossy containers pair only with SampleFormat::lossy, and the others never do. Of the rest, FLAC
// takes neither 32-bit whole numbers nor floating point, and AIFF refuses 8 bits.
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

// Does not test the pair itself, so call it only after canHold has said no. For a lossy container
// the format plays no part in the message.
[[noreturn]] void throwCannotHold (Container container, SampleFormat format, const juce::String& shownOutput)
{
    if (isLossy (container))
        throw FileError ("cannot write " + shownOutput + ": " + nameOf (container) + " is lossy and takes no --bits");

    // Lossy needs its own wording here, since describe gives an empty string for it.
    const auto samples = isFloatingPoint (format) ? juce::String ("floating-point")
                                                  : (format == SampleFormat::lossy ? juce::String ("lossy-coded") : describe (format));
    throw FileError ("cannot write " + shownOutput + ": " + nameOf (container) + " holds no " + samples + " samples (--bits 16 or 24)");
}

// Zero means that samples are not stored as whole numbers. The writer then skips dither and
// quantising and passes floats to libsndfile.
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

    // containerForName knows only the spelling "aiff", so the short form is matched here.
    if (extension == ".aif")
        return Container::aiff;

    return extension.isNotEmpty() ? containerForName (extension.substring (1)) : std::nullopt;
}

// Matches the extension without its dot, in any case: "OGG" is found, "Ogg Vorbis" is not. A
// container left out of this list cannot be found by name or by extension.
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

// A request wins or throws; it is never swapped for another format.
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
    // Used only when the source's format is not kept: 8-bit WAV to AIFF becomes 16-bit, while
    // 32-bit or float WAV to FLAC, and MP3 to WAV, become 24-bit.
    const auto widened = source.sampleFormat == SampleFormat::int8 ? SampleFormat::int16 : SampleFormat::int24;
    return { container, keeps ? source.sampleFormat : widened };
}

// Gives, for example, "WAV 24-bit", or just "MP3".
juce::String describe (Encoding encoding)
{
    const auto format = describe (encoding.sampleFormat);
    return nameOf (encoding.container) + (format.isEmpty() ? juce::String() : " " + format);
}
} // namespace levelling
