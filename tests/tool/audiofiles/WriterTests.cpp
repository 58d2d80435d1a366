/*
 * Checks AudioFileWriter from the outside: its messages, the files it leaves in a folder and what
 * other readers make of them. The writer puts audio in a hidden temporary file beside the target,
 * and commit() puts that in the target's place; a writer destroyed without a commit removes it.
 * Many tests therefore close a scope to destroy the writer before they list the folder. The
 * refusals tested cover unsuitable formats, a missing folder, an existing target, a full disk and
 * an Opus file without audio.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
// The constructor alone must refuse these, before audio is written or a commit is tried. The rows
// cover rates, channel counts and sample formats that a container cannot hold, among them no
// channels at all and a rate that is not a whole number.
TEST (ToolAudioFilesWriter, RefusesWhatItCannotWriteAndLeavesNothingBehind)
{
    const struct
    {
        const char* name;
        Encoding encoding;
        double sampleRate;
        int channels;
        const char* expected;
    } rows[] = {
        { "out.opus", opus, 44100.0, 2, "cannot write out.opus: Opus holds only 8000, 12000, 16000, 24000 and 48000 Hz, not 44100 Hz" },
        { "out.mp3", mp3, 48000.0, 3, "cannot write out.mp3: MP3 cannot hold 3 channels at 48000 Hz" },
        { "out.mp3", mp3, 96000.0, 2, "cannot write out.mp3: MP3 holds only 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 and 48000 Hz, not 96000 Hz" },
        { "out.flac", flac16, 48000.0, 9, "cannot write out.flac: FLAC 16-bit cannot hold 9 channels at 48000 Hz" },
        { "out.flac", { Container::flac, SampleFormat::float32 }, 48000.0, 2, "cannot write out.flac: FLAC holds no floating-point samples (--bits 16 or 24)" },
        { "out.aiff", { Container::aiff, SampleFormat::int8 }, 48000.0, 1, "cannot write out.aiff: AIFF holds no 8-bit samples (--bits 16 or 24)" },
        { "out.wav", { Container::wav, SampleFormat::lossy }, 48000.0, 2, "cannot write out.wav: WAV holds no lossy-coded samples (--bits 16 or 24)" },
        { "out.wav", wav16, 48000.0, 0, "cannot write out.wav: WAV 16-bit cannot hold 0 channels at 48000 Hz" },
        { "out.wav", wav16, 44100.5, 1, "cannot write out.wav: WAV 16-bit cannot hold 1 channel at 44100.5 Hz" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expected);
        ScratchFolder folder;
        EXPECT_EQ (messageOf ([&]
                              { AudioFileWriter (folder / row.name, row.encoding, row.sampleRate, row.channels, row.name, 1); }),
                   row.expected);
        // The writer is gone by now, so a file still listed here would be one that it made before
        // refusing.
        EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
    }
}

TEST (ToolAudioFilesWriter, AMissingOutputFolderIsNamed)
{
    // The folder is named by its full path in the message, while the refusals above use the short
    // name given to the writer.
    ScratchFolder folder;
    const auto missing = folder / "not here";
    EXPECT_EQ (messageOf ([&]
                          { AudioFileWriter (missing.getChildFile ("out.wav"), wav16, 48000.0, 2, "out.wav", 1); }),
               "output folder does not exist: " + missing.getFullPathName());
}

TEST (ToolAudioFilesWriter, WritesAHiddenFileBesideTheTargetAndDeletesItUncommitted)
{
    ScratchFolder folder;
    {
        // The writer lives only in this block and commit() is not called, so its destructor has to
        // remove the file. The name is checked inside the block, while the file still exists.
        AudioFileWriter writer (folder / "out.wav", wav16, 48000.0, 2, "out.wav", 1);
        writer.write (tones (2, 1000, 48000.0), 0, 1000);

        const auto names = folder.names();
        ASSERT_EQ (names.size(), 1);
        EXPECT_TRUE (names[0].startsWith (".out.wav.")) << names[0];
    }

    EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
}

TEST (ToolAudioFilesWriter, AnExistingTargetIsReplacedOnlyWhenAllowed)
{
    ScratchFolder folder;
    const auto target = folder / "out.flac";
    target.replaceWithText ("keep me");
    const auto audio = tones (2, 2000, 48000.0);

    {
        AudioFileWriter writer (target, flac16, 48000.0, 2, "out.flac", 1);
        writer.write (audio, 0, audio.getNumSamples());
        // The refusal comes from commit(), after the audio has been written. The end of the block
        // then destroys the writer, so the folder can be checked for its temporary file.
        EXPECT_EQ (messageOf ([&]
                              { writer.commit (false); }),
                   "cannot write out.flac: it already exists (--force replaces it)");
    }

    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_EQ (folder.names(), juce::StringArray ("out.flac"));

    AudioFileWriter writer (target, flac16, 48000.0, 2, "out.flac", 1);
    writer.write (audio, 0, audio.getNumSamples());
    writer.commit (true);

    // The writer is still alive here, so the finished target and the missing temporary file are
    // the work of commit() and not of the destructor.
    EXPECT_EQ (readFile (target).getNumSamples(), audio.getNumSamples());
    EXPECT_EQ (folder.names(), juce::StringArray ("out.flac"));
}

TEST (ToolAudioFilesWriter, ADiskThatFillsUpLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    // Noise compresses badly, which keeps the files of the lossy codecs and FLAC large enough for
    // the smaller limit to stop them partway.
    const auto audio = noise (2, 96000);

    for (const auto& encoding : { wav16, wavFloat, aiff16, flac24, vorbis, opus, mp3 })
    {
        const auto name = "out" + levelling::extensionFor (encoding.container);
        // Each encoding is first written without a limit to learn its finished size. One byte less
        // is then too little, provided that a second run writes as many bytes as the first.
        juce::int64 fullSize = 0;
        {
            ScratchFolder folder;
            writeAudio (folder / name, encoding, 48000.0, audio);
            fullSize = (folder / name).getSize();
        }

        // Full early on, while the audio is written, and full for only the last byte, which
        // codecs write as the file is completed.
        for (const auto room : { (juce::int64) 16384, fullSize - 1 })
        {
            SCOPED_TRACE (levelling::describe (encoding) + " with room for " + juce::String (room) + " bytes");
            ScratchFolder folder;
            const auto target = folder / name;
            target.replaceWithText ("the old take");
            juce::String message;

            {
                // The limit lasts only for this block, and message is declared outside it, so the
                // checks below run after the limit has gone.
                const FileSizeLimit nearlyFull ((rlim_t) room);
                message = messageOf ([&]
                                     {
                    // Writer, write and commit share one function because the failure may come
                    // from any of them: early with 16384 bytes of room, or as late as the commit
                    // when one byte is missing. The writer is destroyed as the function ends.
                    AudioFileWriter writer (target, encoding, 48000.0, 2, name, 1);
                    writer.write (audio, 0, audio.getNumSamples());
                    writer.commit (true); });
            }

            EXPECT_TRUE (message.startsWith ("cannot write " + name + ": ")) << message;
            EXPECT_EQ (target.loadFileAsString(), "the old take");
            EXPECT_EQ (folder.names(), juce::StringArray (name));
        }
    }
}

// A lossy file's size follows the quality asked for, and the default sits between the ends.
TEST (ToolAudioFilesWriter, ALossyCodecEncodesAtTheQualityAskedFor)
{
    ScratchFolder folder;
    const auto audio = noise (2, 48000 * 4);

    for (const auto encoding : { vorbis, opus, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        const auto sizeAt = [&] (std::optional<double> quality)
        {
            const auto file = folder / ("q" + levelling::extensionFor (encoding.container));
            // Each call writes to the same file, so from the second one on the commit must be
            // allowed to replace what is there. The size is taken after the commit, when the
            // target is complete.
            AudioFileWriter writer (file, encoding, 48000.0, 2, file.getFileName(), 1, false, quality);
            writer.write (audio, 0, audio.getNumSamples());
            writer.commit (true);
            return file.getSize();
        };

        // The three sizes are compared with one another and not with fixed numbers, which would
        // tie the test to one version of a codec library.
        const auto smallest = sizeAt (0.0), usual = sizeAt (std::nullopt), best = sizeAt (1.0);
        EXPECT_LT (smallest, usual);
        EXPECT_LT (usual, best);
    }
}

// The buffer has two channels but no frames, and the reader must still report both channels. Opus
// is missing from the list because the writer refuses it, as the next test shows.
TEST (ToolAudioFilesWriter, NoAudioMakesAFileOfNoFrames)
{
    for (const auto& encoding : { wav16, wavFloat, aiff16, flac16, vorbis, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        ScratchFolder folder;
        const auto file = folder / ("empty" + levelling::extensionFor (encoding.container));
        writeAudio (file, encoding, 48000.0, juce::AudioBuffer<float> (2, 0));

        AudioFileReader reader (file, "empty");
        EXPECT_EQ (reader.getLength(), 0);
        EXPECT_EQ (reader.getNumChannels(), 2);
        // Rewinding must work even when there is no first frame to go back to.
        reader.rewind();
    }
}

TEST (ToolAudioFilesWriter, NoAudioIsRefusedForOpusWhichCannotBeReadBack)
{
    ScratchFolder folder;
    // The whole of writeAudio is inside the function, so the test does not fix which of its steps
    // refuses.
    EXPECT_EQ (messageOf ([&]
                          { writeAudio (folder / "empty.opus", opus, 48000.0, juce::AudioBuffer<float> (2, 0)); }),
               "cannot write empty.opus: there is no audio, and an Opus file of none cannot be read");
    EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
}

TEST (ToolAudioFilesWriter, SoxReadsTheOutputWithoutWarnings)
{
    const auto sox = findProgram ("sox");

    // GTEST_SKIP returns from the test, so sox can be used below without another check.
    if (! sox.has_value())
        GTEST_SKIP() << "sox is not installed";

    // Taken to be installed in the same folder as sox.
    const auto soxi = sox->getSiblingFile ("soxi");
    const std::vector<Encoding> encodings {
        { Container::wav, SampleFormat::int8 },
        wav16,
        wav24,
        { Container::wav, SampleFormat::int32 },
        wavFloat,
        { Container::wav, SampleFormat::float64 },
        aiff16,
        { Container::aiff, SampleFormat::int24 },
        flac16,
        flac24,
        vorbis,
    };

    for (const auto& encoding : encodings)
    {
        // libvorbisenc loses a little memory on every file of six channels, which the leak
        // checker of the sanitizer build would report.
        const auto channelCounts = encoding == vorbis ? std::vector<int> { 1, 2 } : std::vector<int> { 1, 2, 6 };

        for (const auto channels : channelCounts)
        {
            SCOPED_TRACE (levelling::describe (encoding) + ", " + juce::String (channels) + " channels");
            ScratchFolder folder;
            const auto file = folder / ("out" + levelling::extensionFor (encoding.container));
            writeAudio (file, encoding, 44100.0, tones (channels, 12345, 44100.0));

            // The arguments go as an array, one entry each, so a space in a path needs no quoting.
            for (const auto& command : { juce::StringArray { sox->getFullPathName(), "--i", file.getFullPathName() },
                                         juce::StringArray { soxi.getFullPathName(), file.getFullPathName() } })
            {
                juce::ChildProcess process;
                // Standard error is captured as well because that is where sox prints its
                // warnings.
                ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
                // This reads until the program closes its output, so a long output cannot block
                // it, and only then is the exit code asked for.
                const auto output = process.readAllProcessOutput();
                EXPECT_EQ (process.getExitCode(), 0u) << output;
                EXPECT_FALSE (output.containsIgnoreCase ("warn") || output.containsIgnoreCase ("fail")) << output;
                // The text must match the layout that sox prints, down to the spaces before the
                // colon in the line for the channels.
                EXPECT_TRUE (output.contains ("= 12345 samples")) << output;
                EXPECT_TRUE (output.contains ("Channels       : " + juce::String (channels))) << output;
            }
        }
    }
}
} // namespace
