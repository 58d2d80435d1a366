/*
 * Fixes how containers are recognised and named, how an encoding is described and which encoding
 * an output gets. The tests are tables of inputs and expected results, and they create no files.
 * The choice of an encoding takes the source's encoding, the container and an optional sample
 * format; it gives an encoding back or throws a FileError, whose text messageOf returns for
 * comparison.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
TEST (ToolAudioFilesNames, ExtensionsNameTheirContainersInAnyCase)
{
    // Only what follows the last dot counts, and it must match as a whole: a.wav.part and a.wave
    // are unknown. So are a name without a dot and one that ends in a dot.
    const struct
    {
        const char* name;
        std::optional<Container> container;
    } rows[] = {
        { "a.wav", Container::wav },
        { "a.WAV", Container::wav },
        { "a.aif", Container::aiff },
        { "a.Aiff", Container::aiff },
        { "a.flac", Container::flac },
        { "a.ogg", Container::ogg },
        { "a.opus", Container::opus },
        { "a.MP3", Container::mp3 },
        { "a.wave", std::nullopt },
        { "a.txt", std::nullopt },
        { "a.wav.part", std::nullopt },
        { "wav", std::nullopt },
        { "a.", std::nullopt },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // juce::File expects an absolute path, so the name is put under /tmp.
        EXPECT_EQ (levelling::containerForExtension (juce::File ("/tmp").getChildFile (row.name)), row.container);
    }
}

TEST (ToolAudioFilesNames, EveryContainerIsFoundByItsNameAndItsExtension)
{
    const std::pair<const char*, Container> named[] = {
        { "wav", Container::wav },
        { "aiff", Container::aiff },
        { "flac", Container::flac },
        { "ogg", Container::ogg },
        { "opus", Container::opus },
        { "mp3", Container::mp3 },
    };

    for (const auto& [name, container] : named)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (levelling::containerForName (name), container);
        EXPECT_EQ (levelling::extensionFor (container), juce::String (".") + name);
        // The way there and back: the extension given for a container must lead to that same
        // container.
        EXPECT_EQ (levelling::containerForExtension (juce::File ("/tmp/x" + levelling::extensionFor (container))), container);
    }

    EXPECT_EQ (levelling::containerForName ("FLAC"), Container::flac);

    // The names are stricter than the extensions: aif works as an extension but is no container
    // name, and Vorbis goes by the name ogg.
    for (const auto* unknown : { "", "aif", "wave", ".wav", "vorbis" })
        EXPECT_EQ (levelling::containerForName (unknown), std::nullopt) << unknown;
}

TEST (ToolAudioFilesNames, DescriptionsNameContainerAndSamples)
{
    // The word float is what tells 32-bit floating point from 32-bit whole numbers. Lossy
    // encodings have no sample size to show.
    const std::pair<Encoding, const char*> rows[] = {
        { wav16, "WAV 16-bit" },
        { flac24, "FLAC 24-bit" },
        { wavFloat, "WAV 32-bit float" },
        { { Container::wav, SampleFormat::float64 }, "WAV 64-bit float" },
        { { Container::aiff, SampleFormat::int8 }, "AIFF 8-bit" },
        { { Container::aiff, SampleFormat::int32 }, "AIFF 32-bit" },
        { vorbis, "Ogg Vorbis" },
        { opus, "Opus" },
        { mp3, "MP3" },
    };

    for (const auto& [encoding, expected] : rows)
        EXPECT_EQ (levelling::describe (encoding), expected);
}

TEST (ToolAudioFilesNames, OutputEncodingKeepsTheSourceSamplesWhereTheContainerHoldsThem)
{
    const auto none = std::optional<SampleFormat>();
    // A requested format wins. Without one the source's format is kept where it can be, with
    // exceptions: 8-bit becomes 16-bit in AIFF, 32-bit becomes 24-bit in FLAC, and floating point
    // becomes 24-bit in either. AIFF does take 32-bit float when it is asked for. A lossy source
    // gives 24-bit in a lossless container, and a lossy container ignores the source's format.
    const struct
    {
        Encoding source;
        Container container;
        std::optional<SampleFormat> requested;
        Encoding expected;
    } rows[] = {
        { wav16, Container::wav, none, wav16 },
        { { Container::wav, SampleFormat::int8 }, Container::flac, none, { Container::flac, SampleFormat::int8 } },
        { { Container::wav, SampleFormat::int8 }, Container::aiff, none, aiff16 },
        { { Container::wav, SampleFormat::int32 }, Container::aiff, none, { Container::aiff, SampleFormat::int32 } },
        { { Container::wav, SampleFormat::int32 }, Container::flac, none, flac24 },
        { { Container::wav, SampleFormat::float64 }, Container::wav, none, { Container::wav, SampleFormat::float64 } },
        { wavFloat, Container::aiff, none, { Container::aiff, SampleFormat::int24 } },
        { wavFloat, Container::flac, none, flac24 },
        { mp3, Container::wav, none, wav24 },
        { vorbis, Container::flac, none, flac24 },
        { flac16, Container::ogg, none, vorbis },
        { wavFloat, Container::mp3, none, mp3 },
        { opus, Container::opus, none, opus },
        { wavFloat, Container::wav, SampleFormat::int16, wav16 },
        { mp3, Container::flac, SampleFormat::int16, flac16 },
        { wav16, Container::wav, SampleFormat::float32, wavFloat },
        { wav16, Container::aiff, SampleFormat::float32, { Container::aiff, SampleFormat::float32 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.source) + " to " + levelling::extensionFor (row.container) + (row.requested ? " as requested" : ""));
        // The last argument names the output in the message of a refusal, so its value does not
        // matter here.
        EXPECT_EQ (levelling::chooseOutputEncoding (row.source, row.container, row.requested, "out"), row.expected);
    }
}

// A format that was asked for is refused, not replaced: a floating-point source goes into FLAC as
// 24-bit, but a request for 32-bit float throws.
TEST (ToolAudioFilesNames, OutputEncodingRefusesWhatTheContainerCannotHoldNamingTheOutput)
{
    const struct
    {
        Container container;
        SampleFormat requested;
        const char* expected;
    } rows[] = {
        { Container::flac, SampleFormat::float32, "cannot write out/x.flac: FLAC holds no floating-point samples (--bits 16 or 24)" },
        { Container::ogg, SampleFormat::int16, "cannot write out/x.flac: Ogg Vorbis is lossy and takes no --bits" },
        { Container::opus, SampleFormat::int24, "cannot write out/x.flac: Opus is lossy and takes no --bits" },
        { Container::mp3, SampleFormat::float32, "cannot write out/x.flac: MP3 is lossy and takes no --bits" },
    };

    // The path ends in .flac in all the rows, which shows that the container is taken from its
    // argument and the path is only repeated in the message.
    for (const auto& row : rows)
        EXPECT_EQ (messageOf ([&]
                              { levelling::chooseOutputEncoding (wav16, row.container, row.requested, "out/x.flac"); }),
                   row.expected);
}
} // namespace
