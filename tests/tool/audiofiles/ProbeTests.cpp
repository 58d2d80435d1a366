/*
 * Gives AudioFileReader input that it must refuse and compares the exact message of each refusal.
 * The helpers at the top return functions rather than files: a table row holds such a function,
 * and the loop calls it once a fresh ScratchFolder exists, so building the table creates no files.
 * The functions can be nested, as when a written file is passed on to be cut short. A second test
 * covers a file whose permissions forbid opening it, which needs its own setup because root is not
 * held back by permission bits.
 */
#include "AudioFilesTesting.h"

using namespace tool_testing;

namespace
{
/** An RF64 header of 16-bit audio declaring the given frames, followed by a little audio. */
juce::MemoryBlock rf64Declaring (juce::int64 frames, int channels)
{
    // Both 32-bit size fields hold 0xffffffff, which in RF64 sends the reader to the ds64 chunk
    // for the 64-bit sizes. That lets a file of about 4 KB claim far more than it holds. JUCE's
    // writeShort, writeInt and writeInt64 write the low byte first, as WAV needs.
    juce::MemoryOutputStream out;
    const auto blockAlign = 2 * channels;
    // The product is 64-bit because frames is: 2^30 frames of 8192 channels give 2^30 * 2^14 =
    // 2^44 bytes, far beyond an int.
    const auto dataBytes = frames * blockAlign;
    out.write ("RF64", 4);
    out.writeInt ((int) 0xffffffff);
    out.write ("WAVEds64", 8);
    // The ds64 body is three 64-bit values and a 32-bit count of table entries, zero here: 3 * 8 +
    // 4 = 28 bytes.
    out.writeInt (28);
    out.writeInt64 (dataBytes + 80);
    out.writeInt64 (dataBytes);
    out.writeInt64 (frames);
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) 0xffffffff);
    // These 4096 bytes are 1024 frames of 2 channels, but only a quarter of one frame of 8192
    // channels.
    out.writeRepeatedByte (0, 4096);
    return out.getMemoryBlock();
}

/** A mono 16-bit WAV file of silence. */
juce::MemoryBlock wavHeader (int sampleRate, int frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes of tag and size. WAVE takes 4, the fmt chunk 24 and
    // the data chunk's header 8, which makes 36, so 100 frames give 36 + 200 = 236.
    out.writeInt (36 + 2 * frames);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (sampleRate);
    // The byte rate is worked out unsigned because the highest rate tested would overflow an int:
    // 2147483647 * 2 = 4294967294 still fits in 32 unsigned bits.
    out.writeInt ((int) ((juce::uint32) sampleRate * 2u));
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (2 * frames);
    out.writeRepeatedByte (0, (size_t) (2 * frames));
    return out.getMemoryBlock();
}

/** Makes a file in the folder and returns it. */
using MakeInput = std::function<juce::File (const ScratchFolder&)>;

// Creates nothing, so the path stays missing. With gone/in.wav the folder in the path is missing
// too.
MakeInput nothingAt (const juce::String& path)
{
    return [path] (const ScratchFolder& folder)
    { return folder / path; };
}

// Puts a regular file where the path needs a folder, so the lookup already fails at the parent.
MakeInput insideAFile (const juce::String& fileName, const juce::String& name)
{
    return [fileName, name] (const ScratchFolder& folder)
    {
        (folder / fileName).replaceWithText ("not a folder");
        return (folder / fileName).getChildFile (name);
    };
}

MakeInput folderAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        (folder / name).createDirectory();
        return folder / name;
    };
}

// Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
// opened it before looking at its type could hang the test instead of failing it.
MakeInput fifoAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        ::mkfifo ((folder / name).getFullPathName().toRawUTF8(), 0600);
        return folder / name;
    };
}

// The link's target is its own bare name, which is looked up in the link's own folder, so
// following it leads back to itself until the system gives up.
MakeInput linkToItselfAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        ::symlink (name.toRawUTF8(), (folder / name).getFullPathName().toRawUTF8());
        return folder / name;
    };
}

// Ignores the scratch folder, so the file may lie outside it. The loop allows for that when it
// picks the name to show.
MakeInput existing (const juce::File& file)
{
    return [file] (const ScratchFolder&)
    { return file; };
}

MakeInput written (const juce::String& name, Encoding encoding)
{
    return [name, encoding] (const ScratchFolder& folder)
    {
        writeAudio (folder / name, encoding, 48000.0, noise (2, 48000));
        return folder / name;
    };
}

// Writes under the encoding's own extension first and then moves the file, so the content is sound
// and only the name disagrees with it.
MakeInput renamed (const juce::String& name, Encoding encoding)
{
    return [name, encoding] (const ScratchFolder& folder)
    {
        const auto original = folder / ("original" + levelling::extensionFor (encoding.container));
        writeAudio (original, encoding, 48000.0, noise (1, 4800));
        original.moveFileTo (folder / name);
        return folder / name;
    };
}

// create() comes first so that the file exists even when there are no bytes to append, as the rows
// for empty files need.
MakeInput withBytes (const juce::String& name, const juce::MemoryBlock& bytes)
{
    return [name, bytes] (const ScratchFolder& folder)
    {
        (folder / name).create();
        (folder / name).appendData (bytes.getData(), bytes.getSize());
        return folder / name;
    };
}

// The fraction applies to the whole file, header included, and the result is rounded down to whole
// bytes. The 24-bit stereo WAV has 48000 * 6 = 288000 bytes of audio, so 0.99999 takes off about 3
// bytes, which ends the file inside its last 6-byte frame.
MakeInput cut (const MakeInput& make, double fractionLeft)
{
    return [make, fractionLeft] (const ScratchFolder& folder)
    {
        const auto file = make (folder);
        cutShort (file, (juce::int64) ((double) file.getSize() * fractionLeft));
        return file;
    };
}

/** A file that libsndfile writes itself, of samples AudioFileWriter does not write. */
MakeInput writtenByLibsndfile (const juce::String& name, int format, const std::vector<double>& interleaved)
{
    // The 2 passed below is the channel count, so interleaved needs an even number of values: two
    // make one frame, and the 96000 of the RF64 row make 48000.
    return [name, format, interleaved] (const ScratchFolder& folder)
    {
        writeWithLibsndfile (folder / name, format, 2, interleaved);
        return folder / name;
    };
}

/** An AIFF file whose COMM chunk declares one frame more than its SSND chunk holds. */
MakeInput aiffDeclaringAnExtraFrame()
{
    return [] (const ScratchFolder& folder)
    {
        const auto file = written ("extra.aiff", aiff16) (folder);
        auto bytes = contentOf (file);
        const std::string_view comm ("COMM");
        const auto* start = static_cast<const char*> (bytes.getData());
        // The tag takes 4 bytes, the chunk size 4 and the channel count 2, so the frame count
        // starts 10 bytes after the C of COMM.
        const auto framesAt = (size_t) (std::search (start, start + bytes.getSize(), comm.begin(), comm.end()) - start) + 10; // past the size and channels
        const auto frames = juce::ByteOrder::bigEndianInt (static_cast<char*> (bytes.getData()) + framesAt) + 1;

        // AIFF stores the highest byte first, hence shifts of 24, 16, 8 and 0. The 48000 frames
        // become 48001, bytes 00 00 bb 81, and only the last byte differs from before.
        for (size_t i = 0; i < 4; ++i)
            bytes[framesAt + i] = (char) (frames >> (24 - 8 * i));

        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
}

TEST (ToolAudioFilesHostileInput, EveryBadInputIsRefusedWithAMessageNamingIt)
{
    const juce::String holdsLess = ": the file holds less audio than its header declares";
    // The length of 16 counts the newline but leaves out the string's closing zero byte.
    const auto text = juce::MemoryBlock ("just some words\n", 16);
    const struct
    {
        const char* what;
        MakeInput make;
        juce::String expected;
    } rows[] = {
        { "a missing file", nothingAt ("missing.wav"), "input file not found: missing.wav" },
        { "a missing folder", nothingAt ("gone/in.wav"), "input file not found: gone/in.wav" },
        { "a file taken for a folder", insideAFile ("file", "in.wav"), "input file not found: file/in.wav" },
        { "a folder", folderAt ("in.wav"), "in.wav is a folder" },
        { "a FIFO", fifoAt ("pipe.wav"), "cannot read pipe.wav: not a regular file" },
        { "a device", existing (juce::File ("/dev/zero")), "cannot read zero: not a regular file" },
        { "a symbolic link to itself", linkToItselfAt ("loop.wav"), "cannot read loop.wav: Too many levels of symbolic links" },
        { "a WAV file named .txt", renamed ("audio.txt", wav16), "cannot read audio.txt: not a .wav, .aif, .aiff, .flac, .ogg, .opus or .mp3 file" },
        { "a WAV file with no extension", renamed ("audio", wav16), "cannot read audio: not a .wav, .aif, .aiff, .flac, .ogg, .opus or .mp3 file" },
        { "text named .wav", withBytes ("text.wav", text), "cannot read text.wav: not a WAV file" },
        { "text named .mp3", withBytes ("text.mp3", text), "cannot read text.mp3: not an MP3 file" },
        { "text named .ogg", withBytes ("text.ogg", text), "cannot read text.ogg: not an Ogg Vorbis file" },
        { "an empty .wav", withBytes ("empty.wav", {}), "cannot read empty.wav: the file is empty" },
        { "an empty .flac", withBytes ("empty.flac", {}), "cannot read empty.flac: the file is empty" },
        { "WAV named .flac", renamed ("audio.flac", wav16), "cannot read audio.flac: not a FLAC file" },
        { "FLAC named .aiff", renamed ("audio.aiff", flac16), "cannot read audio.aiff: not an AIFF file" },
        { "AIFF named .wav", renamed ("audio.wav", aiff16), "cannot read audio.wav: not a WAV file" },
        { "Ogg Vorbis named .mp3", renamed ("audio.mp3", vorbis), "cannot read audio.mp3: not an MP3 file" },
        { "A-law WAV", writtenByLibsndfile ("alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, { 0.5, -0.5 }), "cannot read alaw.wav: not a WAV file of whole-number or floating-point samples" },
        { "a cut WAV", cut (written ("cut.wav", wav16), 0.9), "cannot read cut.wav" + holdsLess },
        { "a WAV cut inside a frame", cut (written ("cut.wav", wav24), 0.99999), "cannot read cut.wav" + holdsLess },
        { "a cut AIFF", cut (written ("cut.aiff", aiff16), 0.5), "cannot read cut.aiff" + holdsLess },
        { "an AIFF declaring more frames", aiffDeclaringAnExtraFrame(), "cannot read extra.aiff" + holdsLess },
        { "a cut RF64", cut (writtenByLibsndfile ("big.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, std::vector<double> (96000)), 0.7), "cannot read big.wav" + holdsLess },
        { "a cut FLAC", cut (written ("cut.flac", flac24), 0.6), "cannot read cut.flac" + holdsLess },
        { "a WAV of 2^31 - 1 Hz", withBytes ("fast.wav", wavHeader (std::numeric_limits<int>::max(), 100)), "cannot read fast.wav: its sample rate, 2147483647 Hz, is above 768 kHz" },
        { "a WAV of 7999 Hz, too slow to measure", withBytes ("slow.wav", wavHeader (7999, 100)), "cannot read slow.wav: its sample rate, 7999 Hz, is below 8 kHz" },
        { "an RF64 declaring 2^30 frames of 8192 channels", withBytes ("huge.wav", rf64Declaring ((juce::int64) 1 << 30, 8192)), "cannot read huge.wav: not a WAV file" },
        { "an RF64 declaring 2^40 frames of 2 channels", withBytes ("huge.wav", rf64Declaring ((juce::int64) 1 << 40, 2)), "cannot read huge.wav" + holdsLess },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new folder for each row keeps the files apart, so two rows can both use huge.wav.
        ScratchFolder folder;
        const auto file = row.make (folder);
        // The expected messages hold a short name, not a full path. It is gone/in.wav when taken
        // from the scratch folder, and zero for /dev/zero, which lies outside and is taken from
        // its parent.
        const auto shown = file.getRelativePathFrom (file.isAChildOf (folder.folder) ? folder.folder : file.getParentDirectory());

        // The refusal may come from the constructor or from reading the samples; either one
        // passes. Reading to the end also meets damage that shows only while decoding.
        EXPECT_EQ (messageOf ([&]
                              {
                                  AudioFileReader reader (file, shown);
                                  readAll (reader); }),
                   row.expected);
    }
}

TEST (ToolAudioFilesHostileInput, AFileThatCannotBeOpenedIsRefusedWithTheReason)
{
    ScratchFolder folder;
    writeAudio (folder / "locked.wav", wav16, 48000.0, tones (1, 100, 48000.0));
    // Other users are let into the folder so that the mode of 0 set on the file next is what stops
    // the open, not the folder above it.
    ASSERT_EQ (::chmod (folder.folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod ((folder / "locked.wav").getFullPathName().toRawUTF8(), 0), 0);

    // Root can open a file of mode 0, so the reader has to run without that power. The file is
    // written and both modes are set before this point, and the object is destroyed before the
    // folder is.
    const WithoutRootPowers withoutRoot;
    EXPECT_EQ (messageOf ([&]
                          { AudioFileReader (folder / "locked.wav", "locked.wav"); }),
               "cannot read locked.wav: Permission denied");
}
} // namespace
