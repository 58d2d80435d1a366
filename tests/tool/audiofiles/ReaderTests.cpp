/*
 * Checks what AudioFileReader hands back for files it accepts, and that it refuses positions and
 * lengths outside them. Most tests write a small file into a ScratchFolder, open it and compare
 * samples exactly, either with known values or with an earlier read of the same file. The reader
 * keeps a position that read moves on and that seek and rewind set, so the order of the calls in a
 * test matters. WAV files with unusable sizes in the header are built byte by byte.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
TEST (ToolAudioFilesReader, NonFiniteSamplesReadAsSilenceAndAreCounted)
{
    const auto nan = std::nan (""), infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        int format;
        double huge; // a finite sample, but beyond what a float holds in a 64-bit file
        juce::int64 nonFinite;
    } rows[] = {
        { SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.75, 3 },
        { SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1.0e300, 4 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.format);
        ScratchFolder folder;
        const auto file = folder / "poison.wav";
        writeWithLibsndfile (file, row.format, 2, { 0.5, nan, infinity, -0.25, -infinity, row.huge });

        AudioFileReader reader (file, "poison.wav");
        juce::AudioBuffer<float> audio (2, 3);
        reader.read (audio, 1);
        EXPECT_EQ (reader.getNonFiniteSamples(), 1);
        // This read fills the buffer from index 0 again, so the checks below see the second and
        // third frames of the file, not the first.
        reader.read (audio, 2);
        EXPECT_EQ (reader.getNonFiniteSamples(), row.nonFinite);

        EXPECT_EQ (audio.getSample (0, 0), 0.0f); // infinite
        EXPECT_EQ (audio.getSample (1, 0), -0.25f);
        EXPECT_EQ (audio.getSample (0, 1), 0.0f);
        EXPECT_EQ (audio.getSample (1, 1), row.nonFinite == 4 ? 0.0f : 0.75f);
    }
}

// Rewinds once from the end of the file and once from frame 100. The differences must be exactly
// zero for the lossy codecs too, so a decoder may carry nothing over from what it decoded before.
TEST (ToolAudioFilesReader, RewindReadsTheSameAudioAgain)
{
    for (const auto& encoding : { wav16, flac24, vorbis, opus, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        ScratchFolder folder;
        const auto file = folder / ("again" + levelling::extensionFor (encoding.container));
        writeAudio (file, encoding, 48000.0, tones (2, 30000, 48000.0));

        AudioFileReader reader (file, "again");
        auto first = readAll (reader);
        reader.rewind();
        juce::AudioBuffer<float> start (2, 100);
        reader.read (start, 100);
        reader.rewind();
        const auto second = readAll (reader);

        EXPECT_EQ (largestDifference (first, second), 0.0f);
        // The temporary buffer only refers to the first 100 frames of first and copies nothing,
        // which is why first is not const.
        EXPECT_EQ (largestDifference (juce::AudioBuffer<float> (first.getArrayOfWritePointers(), 2, 100), start), 0.0f);
    }
}

TEST (ToolAudioFilesReader, AnRf64FileIsReadAsWavUpToTheLengthInItsDs64Chunk)
{
    ScratchFolder folder;
    const auto file = folder / "big.wav";
    // Three stereo frames, in whole steps of 1/32768, the step of 16-bit audio, so that they can
    // be compared exactly. The last value is a single step.
    const std::vector<double> samples { 0.5, -0.5, 0.25, -0.25, 0.0, 1.0 / 32768.0 };
    writeWithLibsndfile (file, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, samples);

    AudioFileReader reader (file, "big.wav");
    EXPECT_EQ (reader.getEncoding(), wav16);
    ASSERT_EQ (reader.getLength(), 3);

    const auto read = readAll (reader);

    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (read.getSample ((int) i % 2, (int) i / 2), (float) samples[i]) << "sample " << i;
}

// Each name carries the extension of the other codec, so the encoding has to come from the content
// of the file.
TEST (ToolAudioFilesReader, VorbisAndOpusAreReadFromFilesOfEitherOggExtension)
{
    for (const auto& [encoding, name] : { std::pair (vorbis, "vorbis.opus"), std::pair (opus, "opus.ogg") })
    {
        SCOPED_TRACE (name);
        ScratchFolder folder;
        writeAudio (folder / name, encoding, 48000.0, tones (1, 4800, 48000.0));
        EXPECT_EQ (AudioFileReader (folder / name, name).getEncoding(), encoding);
    }
}

TEST (ToolAudioFilesReader, ReadingPastTheEndIsRefused)
{
    ScratchFolder folder;
    writeAudio (folder / "short.wav", wav16, 48000.0, tones (1, 500, 48000.0));
    AudioFileReader reader (folder / "short.wav", "short.wav");
    juce::AudioBuffer<float> audio (1, 501);

    // A refused read must not move the position: the 500 frames asked for next succeed only if the
    // reader is still at the start.
    EXPECT_EQ (messageOf ([&]
                          { reader.read (audio, 501); }),
               "cannot read short.wav: asked for audio beyond its end");
    reader.read (audio, 500);
    EXPECT_EQ (messageOf ([&]
                          { reader.read (audio, 1); }),
               "cannot read short.wav: asked for audio beyond its end");
}

//==============================================================================
/** A mono 16-bit WAV file of a ramp, as a writer to a pipe leaves it: both sizes set to what it
    writes when it cannot go back to fill them in, with a LIST chunk before the audio as ffmpeg
    writes one. */
juce::MemoryBlock streamedWav (juce::uint32 sizes, int frames)
{
    // The LIST chunk moves the audio from the usual byte 44 to byte 56, so a reader that assumes a
    // fixed header length would take header bytes for samples.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) sizes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("LIST", 4);
    out.writeInt (4);
    out.write ("INFO", 4);
    out.write ("data", 4);
    out.writeInt ((int) sizes);

    // The ramp climbs 7 steps a frame from -10000. With 5000 frames it ends at 4999 * 7 - 10000 =
    // 24993, inside 16 bits. With 30000 it wraps, first at frame 6110, where 32770 becomes -32766.
    // No value comes twice within 65536 frames, so a read from the wrong frame shows.
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (i * 7 - 10000));

    return out.getMemoryBlock();
}

TEST (ToolAudioFilesReader, AWavFileWrittenToAPipeIsReadToItsEnd)
{
    constexpr int frames = 5000;

    // None of these sizes is the true one, which is 5000 * 2 = 10000 bytes of audio. The length
    // has to come from where the file ends, even when the header says 0.
    for (const auto sizes : { 0xffffffffu, 0x7ffff000u, 0u })
    {
        SCOPED_TRACE (sizes);
        ScratchFolder folder;
        const auto bytes = streamedWav (sizes, frames);
        (folder / "piped.wav").replaceWithData (bytes.getData(), bytes.getSize());

        AudioFileReader reader (folder / "piped.wav", "piped.wav");
        ASSERT_EQ (reader.getLength(), frames);
        const auto audio = readAll (reader);

        // The first frame shows whether the audio starts in the right place, and the last whether
        // it is read to its end.
        for (const auto i : { 0, 1, frames / 2, frames - 1 })
            EXPECT_EQ (audio.getSample (0, i), (float) (short) (i * 7 - 10000) / 32768.0f) << i;
    }
}

TEST (ToolAudioFilesReader, SeekReadsFromTheFrameAsAReadFromTheStartDoes)
{
    constexpr int frames = 30000;
    // The header says 0 bytes of audio, so this file takes the reader's path for piped WAV files.
    // It is mono, while the others have two channels.
    const auto pipedBytes = streamedWav (0u, frames);

    // A WAV file written to a pipe is read through the reader's own functions for libsndfile.
    const std::optional<Encoding> written[] = { wav16, flac24, vorbis, opus, mp3, std::nullopt };

    for (const auto& encoding : written)
    {
        SCOPED_TRACE (encoding.has_value() ? levelling::describe (*encoding) : "WAV written to a pipe");
        ScratchFolder folder;
        const auto file = folder / ("seek" + levelling::extensionFor (encoding.has_value() ? encoding->container : Container::wav));

        if (encoding.has_value())
            writeAudio (file, *encoding, 48000.0, tones (2, frames, 48000.0));
        else
            file.replaceWithData (pipedBytes.getData(), pipedBytes.getSize());

        AudioFileReader reader (file, "seek");
        const auto length = (int) reader.getLength();
        // One read from start to end is the reference for the seeks below. The comparison is
        // exact, so after a seek a lossy decoder must give the very samples that it gives when it
        // runs through from the start.
        const auto whole = readAll (reader);
        juce::AudioBuffer<float> part (reader.getNumChannels(), 100);

        // Backwards from the end, then forwards again: every seek is from somewhere else.
        for (const auto frame : { length - 1, length / 2, 1, 0, 12345, length - 100 })
        {
            SCOPED_TRACE (frame);
            reader.seek (frame);
            // Fewer than 100 frames may be left: from length - 1 there is just one.
            const auto count = std::min (100, length - frame);
            reader.read (part, count);

            for (int channel = 0; channel < part.getNumChannels(); ++channel)
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (part.getSample (channel, i), whole.getSample (channel, frame + i)) << "channel " << channel << ", frame " << frame + i;
        }

        // The end itself is a valid place to seek to, though nothing can be read there. The seek
        // to frame 3 then shows that the reader still works after a refusal.
        reader.seek (length);
        EXPECT_EQ (messageOf ([&]
                              { reader.read (part, 1); }),
                   "cannot read seek: asked for audio beyond its end");
        reader.seek (3);
        reader.read (part, 1);
        EXPECT_EQ (part.getSample (0, 0), whole.getSample (0, 3));

        // The nearest positions outside the valid range of 0 to length, both ends included.
        for (const auto outside : { (juce::int64) -1, (juce::int64) length + 1 })
            EXPECT_EQ (messageOf ([&]
                                  { reader.seek (outside); }),
                       "cannot read seek: asked for audio beyond its end");
    }
}
} // namespace
