/*
 * Tests writing and reading audio files by putting real files in scratch folders and comparing
 * what comes back. Most tests make a signal in memory, pass it through writeAudio, which writes
 * and commits it with AudioFileWriter, and decode the result with AudioFileReader through readFile
 * or readAll. Inputs the writer does not make come from libsndfile, hand-built headers and POSIX
 * calls. Refusals are checked by whole message: messageOf catches the FileError, and the folder is
 * often listed afterwards to see what was left. Changes to process-wide state, such as the file
 * size limit and the effective user, are held by guard objects, whose scopes must end before the
 * checks or clean-up that need normal conditions.
 */
#include "TestSupport.h"
#include "audiofiles/AudioFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdlib.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using levelling::AudioFileReader;
using levelling::AudioFileWriter;
using levelling::bitsOf;
using levelling::Container;
using levelling::Encoding;
using levelling::FileError;
using levelling::SampleFormat;

namespace
{
/** A folder of its own under the system's temporary folder, made in one step so that no other
    test program running at the same time can take it too, and deleted with all it holds. */
struct ScratchFolder
{
    // A reader or writer declared after the folder in a test is destroyed first, so its file is
    // closed before the folder is deleted.
    ~ScratchFolder() { folder.deleteRecursively(); }

    // The name may be a relative path such as "gone/in.wav"; nothing is created by asking for it.
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** The names of everything in the folder, hidden files included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray found;

        // The flags do not ask for hidden files to be skipped, so a writer's dot-named temporary
        // file shows up here, which the tests for leftovers depend on. Subfolders are listed by
        // name but not entered.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            found.add (entry.getFileName());

        // Case-sensitive order, so that a comparison with an expected list does not hang on the
        // order in which the file system returns entries.
        found.sort (false);
        return found;
    }

    // A copy of this object would hold the same path, and the first one destroyed would delete the
    // folder for both, so a ScratchFolder is handed on by reference.
    const juce::File folder = makeUniqueFolder();

private:
    static juce::File makeUniqueFolder()
    {
        // mkdtemp needs the name to end in six X characters and overwrites them in place with the
        // ones it picked. The pattern is therefore a string of its own that can be changed, and
        // after the call it holds the path of the new folder.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("volmira-audio-files-XXXXXX").getFullPathName().toStdString();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a file.
        const auto* made = ::mkdtemp (pattern.data());
        EXPECT_NE (made, nullptr) << std::strerror (errno);
        return juce::File (pattern);
    }
};

/** The message of the FileError the action throws, or "(nothing thrown)". */
juce::String messageOf (const std::function<void()>& action)
{
    // Only FileError is turned into text. Any other exception passes through to GoogleTest, which
    // fails the test, so a wrong kind of error cannot be taken for a refusal.
    try
    {
        action();
    }
    catch (const FileError& error)
    {
        return error.what();
    }

    return "(nothing thrown)";
}

/** Sines of a different pitch in each channel, at 0.6 of full scale. */
juce::AudioBuffer<float> tones (int channels, int length, double sampleRate)
{
    // Channel 0 sounds at 440 Hz, channel 1 at 660 Hz and so on up in steps of 220 Hz, so swapped
    // or merged channels show as a large difference.
    return testing_support::makeSignal (channels, length, [sampleRate] (int channel, int index)
                                        { return 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 220.0 * channel) * index / sampleRate); });
}

/** Noise that no codec can make much smaller. */
juce::AudioBuffer<float> noise (int channels, int length)
{
    // The fixed seed gives the same samples on each call and run. Values lie from -0.5 up to but
    // not including 0.5, so nothing is near clipping.
    juce::Random random (1234);
    return testing_support::makeSignal (channels, length, [&random] (int, int)
                                        { return random.nextFloat() - 0.5f; });
}

// One channel holding a single value throughout. A 16-bit step, a whole number over 32768, is
// exact in a float, so a caller can put the level precisely on a step or a chosen fraction away
// from one.
juce::AudioBuffer<float> constant (int length, double value)
{
    return testing_support::makeSignal (1, length, [value] (int, int)
                                        { return (float) value; });
}

// What the writer reports about its samples once the file is committed: how many were clipped, and
// the largest magnitude written.
struct Levels
{
    juce::int64 clipped = 0;
    float peak = 0.0f;
};

/** Writes the audio to the target in blocks of the given size (all at once for 0) and commits it. */
Levels writeAudio (const juce::File& target, Encoding encoding, double sampleRate, const juce::AudioBuffer<float>& audio, juce::uint32 seed = 1, int blockSize = 0)
{
    AudioFileWriter writer (target, encoding, sampleRate, audio.getNumChannels(), target.getFileName(), seed);
    const auto length = audio.getNumSamples();
    // The step is at least 1 even for empty audio. With 20000 samples and a block size of 999, the
    // loop makes 20 writes of 999 and a last one of 20.
    const auto step = blockSize > 0 ? blockSize : std::max (1, length);

    for (int start = 0; start < length; start += step)
        writer.write (audio, start, std::min (step, length - start));

    // Without permission to replace, commit throws if the target exists, so a test that calls
    // writeAudio twice in one folder has to use two names.
    writer.commit (false);
    return { writer.getClippedSamples(), writer.getPeakWritten() };
}

/** All the audio of a reader that has read none yet, read in blocks of an awkward size. */
juce::AudioBuffer<float> readAll (AudioFileReader& reader)
{
    const auto length = (int) reader.getLength();
    // The block of 1000 frames does not go evenly into most lengths used here: 10007 frames take
    // ten full reads and one of 7. This exercises reads that do not line up with a codec's own
    // frames.
    juce::AudioBuffer<float> audio (reader.getNumChannels(), length), block (reader.getNumChannels(), 1000);

    for (int start = 0; start < length; start += block.getNumSamples())
    {
        // The reader refuses to go past the end, so the last count is cut to exactly what is left.
        // For a file of no frames the loop does not run and the result is an empty buffer.
        const auto count = std::min (block.getNumSamples(), length - start);
        reader.read (block, count);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.copyFrom (channel, start, block, channel, 0, count);
    }

    return audio;
}

// Opens a reader just for this call, so the file is closed again when the audio is returned and
// the reader starts at the first frame.
juce::AudioBuffer<float> readFile (const juce::File& file)
{
    AudioFileReader reader (file, file.getFileName());
    return readAll (reader);
}

// The largest absolute difference between samples at the same place. The first buffer sets the
// channels and length compared, so the second must have at least as many of both; empty buffers
// give 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

int samplesBetweenSteps (const juce::AudioBuffer<float>& audio, float step)
{
    int between = 0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            between += std::fmod (audio.getSample (channel, i) / step, 1.0f) != 0.0f ? 1 : 0;

    return between;
}

// The raw bytes, headers included, so that two files can be compared for more than their decoded
// samples, for instance for a time stamp in a header.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Writes samples straight through libsndfile, in formats and with values AudioFileWriter never
    writes. */
void writeWithLibsndfile (const juce::File& file, int format, int channels, const std::vector<double>& interleaved)
{
    // Zeroed first, because libsndfile reads this structure when opening for writing and only
    // three of its fields are set here.
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    auto* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sndfile, nullptr) << sf_strerror (nullptr);
    // sf_writef_double counts frames, not single values: six interleaved values in two channels
    // are three frames. The number of values must therefore be a multiple of the channel count.
    EXPECT_EQ (sf_writef_double (sndfile, interleaved.data(), (sf_count_t) interleaved.size() / channels), (sf_count_t) interleaved.size() / channels);
    // Closing completes the header and flushes the audio, so the file can be read only after this.
    sf_close (sndfile);
}

// Shortens the file in place from its end. The header at the start keeps the old sizes, which is
// what makes the file declare more audio than it holds. It returns nothing because ASSERT needs
// that.
void cutShort (const juce::File& file, juce::int64 bytesLeft)
{
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytesLeft), 0);
}

/** Where a program is found on the PATH, or nothing. */
std::optional<juce::File> findProgram (const juce::String& name)
{
    // Folders are tried in PATH order and the first match wins, as in a shell. An unset PATH gives
    // no folders and so nothing found, and a folder of the same name does not count as a program.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto program = juce::File (folder).getChildFile (name); program.existsAsFile())
            return program;

    return std::nullopt;
}

/** Lowers the largest file this process may write, as a full disk would stop it, and ignores the
    signal that going past it would otherwise raise; both are put back when this goes away. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        auto lowered = previous;
        lowered.rlim_cur = bytes;
        // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit
        // fail with an error code instead, which the writer can report. It is ignored before the
        // limit is lowered, so there is no moment when a write could end the test program.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    // Undone in the reverse order: the limit goes back up while the signal is still ignored, then
    // the old handler returns.
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    // The limit and the handler belong to the whole process, so anything else written to a file
    // while this lives is limited too. Keep its scope to the calls under test.
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Takes away the power of root to read any file, while it lives; a no-op for other users. */
class WithoutRootPowers
{
public:
    WithoutRootPowers()
        : wasRoot (::geteuid() == 0)
    {
        // Root ignores file permissions, so a test that expects "Permission denied" would fail
        // under root, as in many containers, without this.
        if (wasRoot)
        {
            EXPECT_EQ (::seteuid (65534), 0); // nobody
        }
    }

    ~WithoutRootPowers()
    {
        // Decided by what was recorded at the start, since the effective user is no longer root
        // here. Changing only the effective user leaves the real one as root, which is what allows
        // the way back.
        if (wasRoot)
        {
            EXPECT_EQ (::seteuid (0), 0);
        }
    }

private:
    const bool wasRoot;
};

// Short names for the encodings the tables below use most. The lossy containers have the one
// sample format "lossy", as they store no samples of a fixed width.
const Encoding wav16 { Container::wav, SampleFormat::int16 }, wav24 { Container::wav, SampleFormat::int24 },
    wavFloat { Container::wav, SampleFormat::float32 }, aiff16 { Container::aiff, SampleFormat::int16 },
    flac16 { Container::flac, SampleFormat::int16 }, flac24 { Container::flac, SampleFormat::int24 },
    vorbis { Container::ogg, SampleFormat::lossy }, opus { Container::opus, SampleFormat::lossy },
    mp3 { Container::mp3, SampleFormat::lossy };

//==============================================================================
struct RoundTrip
{
    Encoding encoding;
    int channels;
    double sampleRate;
};

// Builds the cases of the round-trip test: 16 encodings by two channel counts by two rates make
// 64, less the two of Opus at 44.1 kHz, plus the three added at the end, 65 in all. A new encoding
// in the list gets its combinations without further changes.
std::vector<RoundTrip> roundTrips()
{
    const std::vector<Encoding> encodings {
        { Container::wav, SampleFormat::int8 },
        wav16,
        wav24,
        { Container::wav, SampleFormat::int32 },
        wavFloat,
        { Container::wav, SampleFormat::float64 },
        aiff16,
        { Container::aiff, SampleFormat::int24 },
        { Container::aiff, SampleFormat::int32 },
        { Container::aiff, SampleFormat::float32 },
        { Container::flac, SampleFormat::int8 },
        flac16,
        flac24,
        vorbis,
        opus,
        mp3,
    };

    std::vector<RoundTrip> trips;

    for (const auto& encoding : encodings)
        for (const auto channels : { 1, 2 })
            for (const auto rate : { 44100.0, 48000.0 })
                if (encoding.container != Container::opus || rate == 48000.0) // Opus runs at 48 kHz only
                    trips.push_back ({ encoding, channels, rate });

    // Three cases outside the grid: the lowest rate the reader accepts, more than two channels at
    // a high rate, and 768 kHz, the highest rate it accepts. The tests of bad input check the
    // rates just beyond these ends.
    trips.push_back ({ wav16, 1, 8000.0 });
    trips.push_back ({ wav24, 6, 96000.0 });
    trips.push_back ({ wavFloat, 1, 768000.0 });
    return trips;
}

// GoogleTest wants names that are unique and made of letters, digits and underscores. "WAV
// 16-bit_2ch_44100" becomes "WAV16bit_2ch_44100". The word "float" survives the filter and keeps
// 32-bit float apart from 32-bit whole numbers.
std::string roundTripName (const ::testing::TestParamInfo<RoundTrip>& info)
{
    const auto& trip = info.param;
    return (levelling::describe (trip.encoding) + "_" + juce::String (trip.channels) + "ch_" + juce::String ((int) trip.sampleRate))
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        .toStdString();
}

// Holds no state of its own; it only gives the test below its parameter.
class ToolAudioFilesRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// Writes tones, checks what the reader says about the file, then compares the samples by a rule
// that depends on how they are stored: a small residue for lossy codecs, equality for floating
// point, and a bound in steps for whole numbers.
TEST_P (ToolAudioFilesRoundTrip, KeepsRateChannelsLengthEncodingAndTheAudio)
{
    const auto& trip = GetParam();
    ScratchFolder folder;
    const auto file = folder / ("out" + levelling::extensionFor (trip.encoding.container));
    // 10007 is a prime, so no codec frame size fits into it evenly. Padding that a codec adds at
    // either end and that is not trimmed again would show as a wrong length or as a shift.
    const auto audio = tones (trip.channels, 10007, trip.sampleRate);
    writeAudio (file, trip.encoding, trip.sampleRate, audio);

    AudioFileReader reader (file, "out");
    EXPECT_EQ (reader.getSampleRate(), trip.sampleRate);
    EXPECT_EQ (reader.getNumChannels(), trip.channels);
    EXPECT_EQ (reader.getLength(), audio.getNumSamples());
    EXPECT_EQ (levelling::describe (reader.getEncoding()), levelling::describe (trip.encoding));

    const auto read = readAll (reader);
    const auto bits = bitsOf (trip.encoding.sampleFormat);

    if (trip.encoding.sampleFormat == SampleFormat::lossy)
    {
        // A codec changes the samples, but not where the tones are: a frame's shift would
        // leave an error of 6 %.
        for (int channel = 0; channel < trip.channels; ++channel)
        {
            // Holds the original minus the decoded channel. Its level is compared with that of the
            // original: a sine of 0.6 has an RMS of about 0.42, so the residue must stay below
            // about 0.021.
            juce::AudioBuffer<float> error (1, read.getNumSamples());
            error.copyFrom (0, 0, audio, channel, 0, audio.getNumSamples());
            error.addFrom (0, 0, read, channel, 0, read.getNumSamples(), -1.0f);
            EXPECT_LT (error.getRMSLevel (0, 0, error.getNumSamples()), 0.05f * audio.getRMSLevel (channel, 0, audio.getNumSamples())) << "channel " << channel;
        }
    }
    else if (bits == 0)
    {
        // Both float formats hold a float sample exactly, so nothing may change at all, not even
        // in the last bit.
        EXPECT_EQ (largestDifference (read, audio), 0.0f);
    }
    else
    {
        // Within dither and rounding of the steps, and on them: libsndfile's float reading
        // divides by 2^(bits - 1) exactly.
        const auto step = std::ldexp (1.0f, 1 - bits);
        // At 16 bits the bound is 1.5 / 32768: dither of less than one step plus half a step of
        // rounding. At 32 bits 1.5 steps would be finer than a float can tell apart near 0.6, so
        // the bound is held at 2^-24, the spacing of floats between 0.5 and 1.
        EXPECT_LE (largestDifference (read, audio), std::max (1.5f * step, std::ldexp (1.0f, -24)));

        if (bits < 32)
        {
            EXPECT_EQ (samplesBetweenSteps (read, step), 0);
        }
    }
}

// Makes one test of each case, named by roundTripName, so a single encoding can be picked out with
// a test filter.
INSTANTIATE_TEST_SUITE_P (Encodings, ToolAudioFilesRoundTrip, ::testing::ValuesIn (roundTrips()), roundTripName);

//==============================================================================
TEST (ToolAudioFilesNames, ExtensionsNameTheirContainersInAnyCase)
{
    // The container is an empty optional where the name must not be recognised. Only the last
    // extension counts, so "a.wav.part" is unknown, and "wav" without a dot has no extension at
    // all.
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
        // None of these files is created, so the answer has to come from the name alone.
        EXPECT_EQ (levelling::containerForExtension (juce::File ("/tmp").getChildFile (row.name)), row.container);
    }
}

// Checks that the three lookups agree: a name leads to its container, the container to the
// extension made of a dot and that name, and the extension back to the container. An extension
// that containerForExtension did not know would give outputs that could not be read back by name.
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
        EXPECT_EQ (levelling::containerForExtension (juce::File ("/tmp/x" + levelling::extensionFor (container))), container);
    }

    // Container names, like extensions, are matched in any case.
    EXPECT_EQ (levelling::containerForName ("FLAC"), Container::flac);

    // "aif" is accepted as a file extension but is not a container's name, and "vorbis" is a codec
    // rather than a container.
    for (const auto* unknown : { "", "aif", "wave", ".wav", "vorbis" })
        EXPECT_EQ (levelling::containerForName (unknown), std::nullopt) << unknown;
}

// These texts also end up in error messages, test names and scratch file names here, so changing
// one changes more than this table. Lossy formats show no bit depth.
TEST (ToolAudioFilesNames, DescriptionsNameContainerAndSamples)
{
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

// With nothing requested, the source's format is kept where the container takes it, and otherwise
// a near one is chosen: 8-bit becomes 16-bit in AIFF, 32-bit becomes 24-bit in FLAC, and lossy
// sources become 24-bit. Float goes to AIFF as 24-bit although AIFF can hold float when it is
// asked for. A request overrides the source, and a lossy container gives its lossy format whatever
// the source.
TEST (ToolAudioFilesNames, OutputEncodingKeepsTheSourceSamplesWhereTheContainerHoldsThem)
{
    const auto none = std::optional<SampleFormat>();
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
        // Encodings are compared as a whole, container and sample format together. "out" is only
        // the name that a refusal would quote.
        EXPECT_EQ (levelling::chooseOutputEncoding (row.source, row.container, row.requested, "out"), row.expected);
    }
}

// The name handed in is used for the message alone, so all rows can share "out/x.flac" although
// three of the containers are not FLAC. The whole text is compared, so a change of wording has to
// be made here too.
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

    for (const auto& row : rows)
        EXPECT_EQ (messageOf ([&]
                              { levelling::chooseOutputEncoding (wav16, row.container, row.requested, "out/x.flac"); }),
                   row.expected);
}

//==============================================================================
/** The quantisation error of each sample in LSB, writing the audio as 16-bit WAV. */
std::vector<double> errorsIn16Bit (const juce::AudioBuffer<float>& audio)
{
    ScratchFolder folder;
    // The seed is fixed, so the dither and all statistics drawn from it are the same on each run;
    // the tolerances below cannot fail now and then by chance.
    writeAudio (folder / "dithered.wav", wav16, 48000.0, audio, 99);
    const auto read = readFile (folder / "dithered.wav");
    std::vector<double> errors;

    // Multiplying by 32768 turns the difference into steps: a level of 1000.25 steps stored as
    // 1001 gives an error of 0.75. Only the first channel is looked at, so the audio should be
    // mono.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        errors.push_back (((double) read.getSample (0, i) - (double) audio.getSample (0, i)) * 32768.0);

    return errors;
}

// The chance follows from the triangle's shape: its density is 1 - |x|, so the area beyond half a
// step is 0.5 x 0.5 / 2 = 1/8 on each side, which leaves 3/4 of the samples on the original step.
TEST (ToolAudioFilesDither, ALevelOnAStepGoesOneStepEitherWayAnEighthOfTheTimeEach)
{
    // Triangular dither over (-1, 1) LSB is past half a step either way with a chance of 1/8.
    for (const auto steps : { 0.0, 1000.0, -20000.0 })
    {
        SCOPED_TRACE (steps);
        // As the level lies on a step, each error is a whole number of steps, and rounding only
        // removes floating-point residue.
        std::map<long, int> counts;

        for (const auto error : errorsIn16Bit (constant (200000, steps / 32768.0)))
            ++counts[std::lround (error)];

        // Exactly the errors -1, 0 and 1 may occur. This comes before the lookups below because
        // the index operator of a map adds missing keys, which would change the size.
        ASSERT_EQ (counts.size(), 3u);
        // The tolerance of 0.005 is 1000 samples out of 200000. The chance spread of these shares
        // is below 0.001, so a miss points at the shape of the dither rather than at luck.
        EXPECT_NEAR (counts[-1] / 200000.0, 0.125, 0.005);
        EXPECT_NEAR (counts[0] / 200000.0, 0.75, 0.005);
        EXPECT_NEAR (counts[1] / 200000.0, 0.125, 0.005);
    }
}

// Checks that the error neither shifts the level nor changes its power with the signal. Plain
// rounding would fail at once: a constant 0.25 step above a step would have an error of -0.25 on
// each sample and no variance.
TEST (ToolAudioFilesDither, ErrorIsUnbiasedWithAQuarterStepSquaredVarianceAtAnyLevel)
{
    // TPDF noise (1/6 LSB²) plus rounding (1/12 LSB²), whatever the level between the steps.
    const struct
    {
        // Three constants at different places between two steps, and a sine that sweeps through
        // them all: its 300 steps of amplitude change by at most about 0.12 step per sample.
        const char* what;
        juce::AudioBuffer<float> audio;
    } rows[] = {
        { "a quarter step above one", constant (100000, 1000.25 / 32768.0) },
        { "half way between", constant (100000, -77.5 / 32768.0) },
        { "0.3 step", constant (100000, 0.3 / 32768.0) },
        { "a slow sine", testing_support::makeSignal (1, 100000, [] (int, int i)
                                                      { return (float) (300.37 * std::sin (i * 0.0004) / 32768.0); }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto errors = errorsIn16Bit (row.audio);
        double sum = 0.0, sumOfSquares = 0.0, largest = 0.0;

        for (const auto error : errors)
        {
            sum += error;
            sumOfSquares += error * error;
            largest = std::max (largest, std::abs (error));
        }

        const auto mean = sum / (double) errors.size();
        // Dither of less than one step and rounding of at most half a step stay below 1.5
        // together, so a larger error means something else was added.
        EXPECT_LT (largest, 1.5);
        // With a standard deviation of half a step, the mean of 100000 errors spreads by about
        // 0.0016, so 0.01 leaves room for chance but not for a real offset.
        EXPECT_NEAR (mean, 0.0, 0.01);
        // The variance is the mean square less the square of the mean. Expected is 1/6 + 1/12 =
        // 1/4.
        EXPECT_NEAR (sumOfSquares / (double) errors.size() - mean * mean, 0.25, 0.01);
    }
}

TEST (ToolAudioFilesDither, ASineOfAThirdOfAStepIsKept)
{
    // Rounded without dither it would be silence; with it, the sine is in the noise, whole.
    const auto frequency = 1000.0 / 48000.0 * juce::MathConstants<double>::twoPi;
    // At 1000 Hz and 48 kHz a cycle is 48 samples, so 96000 samples hold 2000 whole cycles. Over
    // whole cycles sine and cosine do not leak into each other, which the two sums below need.
    const auto sine = testing_support::makeSignal (1, 96000, [frequency] (int, int i)
                                                   { return (float) (0.3 * std::sin (frequency * i) / 32768.0); });
    ScratchFolder folder;
    writeAudio (folder / "quiet.wav", wav16, 48000.0, sine, 5);
    const auto read = readFile (folder / "quiet.wav");

    double inPhase = 0.0, inQuadrature = 0.0;

    for (int i = 0; i < read.getNumSamples(); ++i)
    {
        // Multiplies the output by the original sine and by its cosine and adds up. The noise of
        // the dither largely cancels out over the length, while the part in step with the sine
        // builds up.
        inPhase += read.getSample (0, i) * 32768.0 * std::sin (frequency * i);
        inQuadrature += read.getSample (0, i) * 32768.0 * std::cos (frequency * i);
    }

    // Twice the mean product is the amplitude of the sine in the output, in steps. It must still
    // be 0.3, neither weakened nor raised, and the cosine part must be near 0, which means the
    // phase has not moved. The noise adds only about 0.002 to either figure.
    EXPECT_NEAR (2.0 * inPhase / read.getNumSamples(), 0.3, 0.02);
    EXPECT_NEAR (2.0 * inQuadrature / read.getNumSamples(), 0.0, 0.02);
}

TEST (ToolAudioFilesDither, TheSameAudioAndSeedGiveTheSameBytesInAnyBlocksAtAnyTime)
{
    const struct
    {
        Encoding encoding;
        // Whether the seed affects the samples. It does for whole numbers up to 24 bits; 32-bit
        // whole numbers and floating point must come out the same whatever the seed.
        bool dithered;
    } rows[] = {
        { { Container::wav, SampleFormat::int8 }, true },
        { wav16, true },
        { wav24, true },
        { flac16, true },
        { { Container::aiff, SampleFormat::int24 }, true },
        { { Container::wav, SampleFormat::int32 }, false },
        { wavFloat, false },
        { { Container::aiff, SampleFormat::float32 }, false },
    };

    const auto audio = noise (2, 20000);
    ScratchFolder folder;
    // Builds names such as "wholeWAV-16-bit.wav". Each combination needs its own, as the rows
    // share one folder and writeAudio does not replace files.
    const auto named = [&] (const auto& row, const char* name)
    { return folder / (name + levelling::describe (row.encoding).replace (" ", "-") + levelling::extensionFor (row.encoding.container)); };

    // The others are written in a later second than the first: a file stamped with the time of
    // its writing would differ.
    for (const auto& row : rows)
        writeAudio (named (row, "whole"), row.encoding, 44100.0, audio, 7);

    // Waits for the system clock's second to change, so this test takes up to a second.
    for (const auto started = std::time (nullptr); std::time (nullptr) == started;)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding));
        // Same seed, but in blocks of 999 frames instead of one write. The bytes match only if the
        // dither depends on a sample's place in the audio and not on how the writes are divided.
        writeAudio (named (row, "blocks"), row.encoding, 44100.0, audio, 7, 999);
        writeAudio (named (row, "reseeded"), row.encoding, 44100.0, audio, 8);

        const auto whole = readFile (named (row, "whole"));
        EXPECT_EQ (contentOf (named (row, "whole")), contentOf (named (row, "blocks"))) << "the same audio and seed make the same bytes";
        // A different seed must change the samples of the dithered formats and must not change the
        // others, so the two sides are equal in both cases.
        EXPECT_EQ (largestDifference (whole, readFile (named (row, "reseeded"))) == 0.0f, ! row.dithered);
    }
}

TEST (ToolAudioFilesDither, TheSameAudioMakesTheSameLossyFileOnceDecoded)
{
    // An Ogg stream's serial number is drawn at random, so the decoded samples are compared. The
    // Vorbis encoding moves with the sizes of the writes, so both files are written alike, as two
    // renders of one file write them.
    const auto audio = noise (2, 48000);
    ScratchFolder folder;

    for (const auto& encoding : { vorbis, opus, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        const auto extension = levelling::extensionFor (encoding.container);
        writeAudio (folder / ("first" + extension), encoding, 48000.0, audio, 7);
        writeAudio (folder / ("second" + extension), encoding, 48000.0, audio, 7);
        // The difference must be exactly zero: the same input in the same single write leaves no
        // room for rounding differences between two encodings.
        EXPECT_EQ (largestDifference (readFile (folder / ("first" + extension)), readFile (folder / ("second" + extension))), 0.0f);
    }
}

//==============================================================================
TEST (ToolAudioFilesLevels, OnlySamplesBeyondFullScaleAreClippedAndCounted)
{
    // The smallest float above full scale, so the border is tested as tightly as a float allows.
    const auto justOver = std::nextafter (1.0f, 2.0f);
    const auto infinity = std::numeric_limits<float>::infinity();
    // Four of these count as clipped: the one just over 1, -1.5, 3 and infinity. Exactly 1 and -1
    // do not count, even though the top step of a whole-number format lies just below 1, and NaN
    // is not counted either.
    const std::vector<float> samples { 0.5f, -1.0f, 1.0f, justOver, -1.5f, 3.0f, infinity, std::nanf (""), 0.25f };
    const auto audio = testing_support::makeSignal (1, (int) samples.size(), [&] (int, int i)
                                                    { return samples[(size_t) i]; });

    // In whole numbers and Vorbis the peak is 1, the clipped magnitude. In floating point it is 3
    // and not infinity, because the infinite sample is replaced before it could count.
    const struct
    {
        Encoding encoding;
        juce::int64 clipped;
        float peak;
    } rows[] = {
        { { Container::wav, SampleFormat::int8 }, 4, 1.0f },
        { wav16, 4, 1.0f },
        { { Container::aiff, SampleFormat::int24 }, 4, 1.0f },
        { { Container::wav, SampleFormat::int32 }, 4, 1.0f },
        { flac16, 4, 1.0f },
        { vorbis, 4, 1.0f },
        { wavFloat, 0, 3.0f },
        { { Container::wav, SampleFormat::float64 }, 0, 3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding));
        ScratchFolder folder;
        const auto file = folder / ("levels" + levelling::extensionFor (row.encoding.container));
        const auto levels = writeAudio (file, row.encoding, 48000.0, audio);
        EXPECT_EQ (levels.clipped, row.clipped);
        EXPECT_EQ (levels.peak, row.peak);

        const auto read = readFile (file);
        const auto bits = bitsOf (row.encoding.sampleFormat);

        // Vorbis fits neither branch: the codec changes the samples, so for it only the count and
        // the peak are checked.
        if (bits > 0)
        {
            // Clipped to the largest steps either way; NaN written as silence, give or take dither.
            const auto largest = 1.0f - std::ldexp (1.0f, 1 - bits);
            // The range is lopsided: at 16 bits the largest positive value is 32767/32768, while
            // -1 can be stored exactly. At 32 bits the largest value rounds to 1 in a float, both
            // here and when read.
            EXPECT_EQ (read.getSample (0, 3), largest);
            EXPECT_EQ (read.getSample (0, 4), -1.0f);
            EXPECT_EQ (read.getSample (0, 5), largest);
            EXPECT_EQ (read.getSample (0, 6), largest);
            // Silence with dither lands on zero or one step to either side.
            EXPECT_LE (std::abs (read.getSample (0, 7)), std::ldexp (1.0f, 1 - bits));
        }
        else if (row.encoding.sampleFormat != SampleFormat::lossy)
        {
            // Floating point keeps what is beyond full scale; what is not finite becomes silence.
            const std::vector<float> expected { 0.5f, -1.0f, 1.0f, justOver, -1.5f, 3.0f, 0.0f, 0.0f, 0.25f };

            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ (read.getSample (0, (int) i), expected[i]) << "sample " << i;
        }
    }
}

TEST (ToolAudioFilesLevels, PeakIsTheLargestStoredMagnitude)
{
    const struct
    {
        Encoding encoding;
        float sample;
        float peak;
    } rows[] = {
        { wav16, 0.5f, 0.5f },
        { wav16, -0.9999f, 0.9999f },
        { wav24, -0.25f, 0.25f },
        { wavFloat, -0.123f, 0.123f },
        { vorbis, 0.75f, 0.75f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (levelling::describe (row.encoding) + " at " + juce::String (row.sample));
        ScratchFolder folder;
        // A single sample stands out at position 40 and the rest is zero, so the peak has to come
        // from that sample, whichever its sign.
        const auto audio = testing_support::makeSignal (1, 64, [&row] (int, int i)
                                                        { return i == 40 ? row.sample : 0.0f; });
        const auto levels = writeAudio (folder / ("peak" + levelling::extensionFor (row.encoding.container)), row.encoding, 48000.0, audio);

        // Dither moves whole-number samples by up to a step and a half.
        const auto bits = bitsOf (row.encoding.sampleFormat);
        // For floating point and Vorbis the peak must match exactly. For Vorbis that means the
        // level of the samples handed to the codec, since decoded ones would differ a little.
        EXPECT_NEAR (levels.peak, row.peak, bits > 0 ? 1.5f * std::ldexp (1.0f, 1 - bits) : 0.0f);
        // Even -0.9999 stays clear of clipping: it is about 32764.7 steps, and dither with
        // rounding moves it by less than 1.5.
        EXPECT_EQ (levels.clipped, 0);
    }
}

//==============================================================================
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
        // Interleaved, these are three stereo frames: 0.5 and NaN, infinity and -0.25, minus
        // infinity and the huge value.
        writeWithLibsndfile (file, row.format, 2, { 0.5, nan, infinity, -0.25, -infinity, row.huge });

        AudioFileReader reader (file, "poison.wav");
        juce::AudioBuffer<float> audio (2, 3);
        // The first read takes only the first frame, with its one NaN. The second read takes the
        // other two frames and stores them from the start of the buffer again, so the samples
        // checked below are frames 1 and 2 of the file.
        reader.read (audio, 1);
        EXPECT_EQ (reader.getNonFiniteSamples(), 1);
        reader.read (audio, 2);
        // The count runs on over all reads: one from before plus two infinities make 3. In the
        // 64-bit file 1e300 becomes infinite as a float, which makes 4, and it reads as silence
        // too.
        EXPECT_EQ (reader.getNonFiniteSamples(), row.nonFinite);

        EXPECT_EQ (audio.getSample (0, 0), 0.0f); // infinite
        EXPECT_EQ (audio.getSample (1, 0), -0.25f);
        EXPECT_EQ (audio.getSample (0, 1), 0.0f);
        EXPECT_EQ (audio.getSample (1, 1), row.nonFinite == 4 ? 0.0f : 0.75f);
    }
}

TEST (ToolAudioFilesReader, RewindReadsTheSameAudioAgain)
{
    for (const auto& encoding : { wav16, flac24, vorbis, opus, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        ScratchFolder folder;
        const auto file = folder / ("again" + levelling::extensionFor (encoding.container));
        writeAudio (file, encoding, 48000.0, tones (2, 30000, 48000.0));

        AudioFileReader reader (file, "again");
        // Not const, because the view made of it below needs its write pointers.
        auto first = readAll (reader);
        // Rewinds once from the end of the file and, further down, once from the middle of it. A
        // decoder that kept anything from before would give different first samples, which is why
        // the lossy codecs are included.
        reader.rewind();
        juce::AudioBuffer<float> start (2, 100);
        reader.read (start, 100);
        reader.rewind();
        const auto second = readAll (reader);

        EXPECT_EQ (largestDifference (first, second), 0.0f);
        // This buffer does not copy: it refers to the first 100 frames of the audio already read,
        // so that both sides have the same length.
        EXPECT_EQ (largestDifference (juce::AudioBuffer<float> (first.getArrayOfWritePointers(), 2, 100), start), 0.0f);
    }
}

TEST (ToolAudioFilesReader, AnRf64FileIsReadAsWavUpToTheLengthInItsDs64Chunk)
{
    ScratchFolder folder;
    const auto file = folder / "big.wav";
    // All of these are whole multiples of 1/32768, so they come back from 16-bit samples without
    // rounding and can be compared for equality.
    const std::vector<double> samples { 0.5, -0.5, 0.25, -0.25, 0.0, 1.0 / 32768.0 };
    writeWithLibsndfile (file, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, samples);

    AudioFileReader reader (file, "big.wav");
    // RF64 is reported as plain WAV, so nothing that uses the encoding has to know of it.
    EXPECT_EQ (reader.getEncoding(), wav16);
    ASSERT_EQ (reader.getLength(), 3);

    const auto read = readAll (reader);

    // Turns the interleaved index back into a place in the buffer: value 5 is channel 1, frame 2.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (read.getSample ((int) i % 2, (int) i / 2), (float) samples[i]) << "sample " << i;
}

TEST (ToolAudioFilesReader, VorbisAndOpusAreReadFromFilesOfEitherOggExtension)
{
    // The extensions are swapped on purpose. Both codecs live in an Ogg stream, so the reader has
    // to tell them apart by the content.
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
    // One frame longer than the file, so the refusal is about the file's length and not about the
    // buffer's.
    juce::AudioBuffer<float> audio (1, 501);

    EXPECT_EQ (messageOf ([&]
                          { reader.read (audio, 501); }),
               "cannot read short.wav: asked for audio beyond its end");
    // The refused read must not have moved the position: all 500 frames can still be read. After
    // that even one more is refused.
    reader.read (audio, 500);
    EXPECT_EQ (messageOf ([&]
                          { reader.read (audio, 1); }),
               "cannot read short.wav: asked for audio beyond its end");
}

//==============================================================================
/** An RF64 header of 16-bit audio declaring the given frames, followed by a little audio. */
juce::MemoryBlock rf64Declaring (juce::int64 frames, int channels)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = 2 * channels;
    // Worked out in 64 bits, as the cases used reach 2^44 bytes.
    const auto dataBytes = frames * blockAlign;
    out.write ("RF64", 4);
    // In RF64 the 32-bit size fields are filled with ones, and the true sizes stand in the ds64
    // chunk that follows.
    out.writeInt ((int) 0xffffffff);
    out.write ("WAVEds64", 8);
    // The ds64 chunk is 28 bytes: three 64-bit numbers, of which the last two are the data size
    // and the frame count, and a 32-bit table length, here 0. The stream writes numbers in
    // little-endian order, as WAV needs.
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
    // The audio really present is 4096 zero bytes, far less than declared. A reader that reserved
    // memory by the header before comparing it with the file's size would ask for terabytes.
    out.writeRepeatedByte (0, 4096);
    return out.getMemoryBlock();
}

/** A mono 16-bit WAV file of silence. */
juce::MemoryBlock wavHeader (int sampleRate, int frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus two bytes per frame. For 100 frames that is 236.
    out.writeInt (36 + 2 * frames);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (sampleRate);
    // Doubled as an unsigned number, because twice 2^31 - 1 overflows an int but still fits into
    // 32 unsigned bits.
    out.writeInt ((int) ((juce::uint32) sampleRate * 2u));
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (2 * frames);
    out.writeRepeatedByte (0, (size_t) (2 * frames));
    return out.getMemoryBlock();
}

/** A mono 16-bit WAV file of a ramp, as a writer to a pipe leaves it: both sizes set to what it
    writes when it cannot go back to fill them in, with a LIST chunk before the audio as ffmpeg
    writes one. */
juce::MemoryBlock streamedWav (juce::uint32 sizes, int frames)
{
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
    // An INFO list without entries. It moves the audio from byte 44 to byte 56, so a reader has to
    // walk the chunks instead of assuming where the audio starts.
    out.write ("LIST", 4);
    out.writeInt (4);
    out.write ("INFO", 4);
    out.write ("data", 4);
    out.writeInt ((int) sizes);

    // The ramp runs from -10000 to 24993 over 5000 frames, inside the 16-bit range. Neighbouring
    // samples differ, so audio read from the wrong place is noticed.
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (i * 7 - 10000));

    return out.getMemoryBlock();
}

TEST (ToolAudioFilesReader, AWavFileWrittenToAPipeIsReadToItsEnd)
{
    constexpr int frames = 5000;

    // Three values that a size field may be left with. None of them is the real size, so the
    // length has to come from where the file ends.
    for (const auto sizes : { 0xffffffffu, 0x7ffff000u, 0u })
    {
        SCOPED_TRACE (sizes);
        ScratchFolder folder;
        const auto bytes = streamedWav (sizes, frames);
        (folder / "piped.wav").replaceWithData (bytes.getData(), bytes.getSize());

        AudioFileReader reader (folder / "piped.wav", "piped.wav");
        // Stops here if the length is wrong, as the checks below reach up to the last of the 5000
        // frames.
        ASSERT_EQ (reader.getLength(), frames);
        const auto audio = readAll (reader);

        for (const auto i : { 0, 1, frames / 2, frames - 1 })
            EXPECT_EQ (audio.getSample (0, i), (float) (short) (i * 7 - 10000) / 32768.0f) << i;
    }
}

/** Makes a file in the folder and returns it. */
using MakeInput = std::function<juce::File (const ScratchFolder&)>;

MakeInput nothingAt (const juce::String& path)
{
    // The functions below capture their arguments by value: they are kept in a table and run
    // later, when the arguments are gone.
    return [path] (const ScratchFolder& folder)
    { return folder / path; };
}

// Gives a path that goes through a plain file as if it were a folder. The system reports this with
// another error than a missing file, yet the message is to be the same.
MakeInput insideAFile (const juce::String& fileName, const juce::String& name)
{
    return [fileName, name] (const ScratchFolder& folder)
    {
        (folder / fileName).replaceWithText ("not a folder");
        return (folder / fileName).getChildFile (name);
    };
}

// The folder's name ends like an audio file's, so the name alone does not give it away.
MakeInput folderAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        (folder / name).createDirectory();
        return folder / name;
    };
}

// Opening a FIFO for reading normally waits until something opens it for writing, and nothing here
// does. A reader that opened it that way before looking at its type would hang the test.
MakeInput fifoAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        ::mkfifo ((folder / name).getFullPathName().toRawUTF8(), 0600);
        return folder / name;
    };
}

// The link's target is its own name, relative to its folder, so following it never ends and the
// system gives up with an error.
MakeInput linkToItselfAt (const juce::String& name)
{
    return [name] (const ScratchFolder& folder)
    {
        ::symlink (name.toRawUTF8(), (folder / name).getFullPathName().toRawUTF8());
        return folder / name;
    };
}

// For something that is already on the system; the scratch folder is not used.
MakeInput existing (const juce::File& file)
{
    return [file] (const ScratchFolder&)
    { return file; };
}

// A second of stereo noise, so that FLAC cannot shrink it much and cutting off a share of the file
// surely removes audio.
MakeInput written (const juce::String& name, Encoding encoding)
{
    return [name, encoding] (const ScratchFolder& folder)
    {
        writeAudio (folder / name, encoding, 48000.0, noise (2, 48000));
        return folder / name;
    };
}

MakeInput renamed (const juce::String& name, Encoding encoding)
{
    return [name, encoding] (const ScratchFolder& folder)
    {
        // Written under the right extension first and then moved, so that the content is valid and
        // only the name is misleading.
        const auto original = folder / ("original" + levelling::extensionFor (encoding.container));
        writeAudio (original, encoding, 48000.0, noise (1, 4800));
        original.moveFileTo (folder / name);
        return folder / name;
    };
}

MakeInput withBytes (const juce::String& name, const juce::MemoryBlock& bytes)
{
    // The file is created before the bytes are appended, so that an empty block still leaves a
    // file, one of no bytes.
    return [name, bytes] (const ScratchFolder& folder)
    {
        (folder / name).create();
        (folder / name).appendData (bytes.getData(), bytes.getSize());
        return folder / name;
    };
}

// Wraps another maker and shortens what it made, so any input can be cut without a function of its
// own.
MakeInput cut (const MakeInput& make, double fractionLeft)
{
    return [make, fractionLeft] (const ScratchFolder& folder)
    {
        const auto file = make (folder);
        // Rounded down to whole bytes. The 24-bit stereo file has about 288000 bytes, so keeping
        // 0.99999 of it removes 3 bytes, half of a 6-byte frame.
        cutShort (file, (juce::int64) ((double) file.getSize() * fractionLeft));
        return file;
    };
}

/** A file that libsndfile writes itself, of samples AudioFileWriter does not write. */
MakeInput writtenByLibsndfile (const juce::String& name, int format, const std::vector<double>& interleaved)
{
    // The channel count is fixed at two, so the number of values has to be even.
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
        // The first call makes the maker and the second runs it, which leaves a valid file to
        // alter.
        const auto file = written ("extra.aiff", aiff16) (folder);
        auto bytes = contentOf (file);
        const std::string_view comm ("COMM");
        const auto* start = static_cast<const char*> (bytes.getData());
        const auto framesAt = (size_t) (std::search (start, start + bytes.getSize(), comm.begin(), comm.end()) - start) + 10; // past the size and channels
        const auto frames = juce::ByteOrder::bigEndianInt (static_cast<char*> (bytes.getData()) + framesAt) + 1;

        // AIFF stores numbers with the highest byte first, so the shifts run 24, 16, 8, 0. The
        // count goes from 48000 to 48001 while the audio stays as it is.
        for (size_t i = 0; i < 4; ++i)
            bytes[framesAt + i] = (char) (frames >> (24 - 8 * i));

        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
}

TEST (ToolAudioFilesHostileInput, EveryBadInputIsRefusedWithAMessageNamingIt)
{
    const juce::String holdsLess = ": the file holds less audio than its header declares";
    // Sixteen characters without the terminating zero, so the file is pure text.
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
        // A new folder for each row, since several rows use the same file name.
        ScratchFolder folder;
        const auto file = row.make (folder);
        // The name as a user would give it: relative to the scratch folder for files inside it,
        // such as "gone/in.wav", and the bare name for others, so /dev/zero is shown as "zero".
        const auto shown = file.getRelativePathFrom (file.isAChildOf (folder.folder) ? folder.folder : file.getParentDirectory());

        EXPECT_EQ (messageOf ([&]
                              {
                                  // The file is opened and then read to its end, because some
                                  // damage may show only while the audio is decoded. The row
                                  // passes whichever of the two steps refuses it.
                                  AudioFileReader reader (file, shown);
                                  readAll (reader); }),
                   row.expected);
    }
}

TEST (ToolAudioFilesHostileInput, AFileThatCannotBeOpenedIsRefusedWithTheReason)
{
    ScratchFolder folder;
    writeAudio (folder / "locked.wav", wav16, 48000.0, tones (1, 100, 48000.0));
    // mkdtemp makes the folder accessible to its owner only. Opened up like this, it can be
    // entered by the other user that root is switched to, so the refusal comes from the file's own
    // permissions.
    ASSERT_EQ (::chmod (folder.folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod ((folder / "locked.wav").getFullPathName().toRawUTF8(), 0), 0);

    // Declared after the folder, so it is destroyed first, and root has its powers back by the
    // time the folder is deleted.
    const WithoutRootPowers withoutRoot;
    EXPECT_EQ (messageOf ([&]
                          { AudioFileReader (folder / "locked.wav", "locked.wav"); }),
               "cannot read locked.wav: Permission denied");
}

//==============================================================================
TEST (ToolAudioFilesWriter, RefusesWhatItCannotWriteAndLeavesNothingBehind)
{
    // All of these are refused when the writer is made, before any audio is given to it.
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
        // A refusal may leave neither the target nor a hidden temporary file.
        EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
    }
}

TEST (ToolAudioFilesWriter, AMissingOutputFolderIsNamed)
{
    ScratchFolder folder;
    const auto missing = folder / "not here";
    // The message gives the full path of the folder, not the output's name, as the folder is what
    // has to be put right.
    EXPECT_EQ (messageOf ([&]
                          { AudioFileWriter (missing.getChildFile ("out.wav"), wav16, 48000.0, 2, "out.wav", 1); }),
               "output folder does not exist: " + missing.getFullPathName());
}

TEST (ToolAudioFilesWriter, WritesAHiddenFileBesideTheTargetAndDeletesItUncommitted)
{
    ScratchFolder folder;
    {
        AudioFileWriter writer (folder / "out.wav", wav16, 48000.0, 2, "out.wav", 1);
        writer.write (tones (2, 1000, 48000.0), 0, 1000);

        // Looked at while the writer is still alive and has audio: the hidden file is the only
        // entry, so the target does not appear under its own name before the commit.
        const auto names = folder.names();
        ASSERT_EQ (names.size(), 1);
        EXPECT_TRUE (names[0].startsWith (".out.wav.")) << names[0];
    }

    // The writer went away without a commit, and its destructor has to remove the file.
    EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
}

TEST (ToolAudioFilesWriter, AnExistingTargetIsReplacedOnlyWhenAllowed)
{
    ScratchFolder folder;
    const auto target = folder / "out.flac";
    target.replaceWithText ("keep me");
    const auto audio = tones (2, 2000, 48000.0);

    {
        // The writer can be made and filled although the target exists; the refusal comes only at
        // the commit. The block ends its life, so its temporary file is gone before the folder is
        // listed.
        AudioFileWriter writer (target, flac16, 48000.0, 2, "out.flac", 1);
        writer.write (audio, 0, audio.getNumSamples());
        EXPECT_EQ (messageOf ([&]
                              { writer.commit (false); }),
                   "cannot write out.flac: it already exists (--force replaces it)");
    }

    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_EQ (folder.names(), juce::StringArray ("out.flac"));

    AudioFileWriter writer (target, flac16, 48000.0, 2, "out.flac", 1);
    writer.write (audio, 0, audio.getNumSamples());
    writer.commit (true);

    // Decoding the file proves that the old text was replaced by complete audio.
    EXPECT_EQ (readFile (target).getNumSamples(), audio.getNumSamples());
    // The second writer is still alive here, so the temporary file must be gone through the commit
    // itself and not through the destructor.
    EXPECT_EQ (folder.names(), juce::StringArray ("out.flac"));
}

TEST (ToolAudioFilesWriter, ADiskThatFillsUpLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    const auto audio = noise (2, 96000);

    for (const auto& encoding : { wav16, wavFloat, aiff16, flac24, vorbis, opus, mp3 })
    {
        const auto name = "out" + levelling::extensionFor (encoding.container);
        juce::int64 fullSize = 0;
        {
            ScratchFolder folder;
            // Written once without a limit to learn the full size, which differs by codec.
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
            // Put there before the limit is lowered, so that it is complete whatever the limit is.
            target.replaceWithText ("the old take");
            juce::String message;

            {
                // The limit ends with this block, before the checks, because it would also hold
                // for test output that is sent to a file.
                const FileSizeLimit nearlyFull ((rlim_t) room);
                message = messageOf ([&]
                                     {
                    // The failure may come from making, filling or committing the writer,
                    // depending on the codec and the room left, so all three are inside the
                    // action.
                    AudioFileWriter writer (target, encoding, 48000.0, 2, name, 1);
                    writer.write (audio, 0, audio.getNumSamples());
                    writer.commit (true); });
            }

            // Only the beginning is compared, as the reason after it depends on the step that
            // failed and on the system's wording.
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
        // Encodes the same audio at the given quality and returns the file's size. Each call
        // replaces the last file, hence the commit that allows it. No value stands for the default
        // quality.
        const auto sizeAt = [&] (std::optional<double> quality)
        {
            const auto file = folder / ("q" + levelling::extensionFor (encoding.container));
            AudioFileWriter writer (file, encoding, 48000.0, 2, file.getFileName(), 1, false, quality);
            writer.write (audio, 0, audio.getNumSamples());
            writer.commit (true);
            return file.getSize();
        };

        // The two ends of the range, 0 and 1, around the default. Strictly rising sizes show that
        // the value reaches the codec; a quality that was ignored would give equal ones.
        const auto smallest = sizeAt (0.0), usual = sizeAt (std::nullopt), best = sizeAt (1.0);
        EXPECT_LT (smallest, usual);
        EXPECT_LT (usual, best);
    }
}

TEST (ToolAudioFilesWriter, NoAudioMakesAFileOfNoFrames)
{
    for (const auto& encoding : { wav16, wavFloat, aiff16, flac16, vorbis, mp3 })
    {
        SCOPED_TRACE (levelling::describe (encoding));
        ScratchFolder folder;
        const auto file = folder / ("empty" + levelling::extensionFor (encoding.container));
        // With no samples writeAudio calls write not even once, so the commit alone has to make a
        // valid file. Two channels are still declared and have to be read back. Opus is left out
        // because it is refused, as the next test shows.
        writeAudio (file, encoding, 48000.0, juce::AudioBuffer<float> (2, 0));

        AudioFileReader reader (file, "empty");
        EXPECT_EQ (reader.getLength(), 0);
        EXPECT_EQ (reader.getNumChannels(), 2);
        // Going back to the start must not throw either when there is nothing to go back over.
        reader.rewind();
    }
}

TEST (ToolAudioFilesWriter, NoAudioIsRefusedForOpusWhichCannotBeReadBack)
{
    ScratchFolder folder;
    // That there is no audio is known only at the commit, so a temporary file may exist by then;
    // the listing below checks that it is removed.
    EXPECT_EQ (messageOf ([&]
                          { writeAudio (folder / "empty.opus", opus, 48000.0, juce::AudioBuffer<float> (2, 0)); }),
               "cannot write empty.opus: there is no audio, and an Opus file of none cannot be read");
    EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
}

TEST (ToolAudioFilesWriter, SoxReadsTheOutputWithoutWarnings)
{
    // Has the files read by a program that shares no code with the reader tested here, so a
    // mistake made alike in writing and reading would still be found. Without sox on the PATH the
    // test is skipped, not failed.
    const auto sox = findProgram ("sox");

    if (! sox.has_value())
        GTEST_SKIP() << "sox is not installed";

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

            // Two ways to ask for the same information, the second through the soxi program beside
            // sox. Arguments are passed as a list, so spaces in a path need no quoting.
            for (const auto& command : { juce::StringArray { sox->getFullPathName(), "--i", file.getFullPathName() },
                                         juce::StringArray { soxi.getFullPathName(), file.getFullPathName() } })
            {
                juce::ChildProcess process;
                // Both streams are collected, because warnings go to the error stream.
                ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
                // Reads until the program closes its output, so the exit code is asked for after
                // it is done.
                const auto output = process.readAllProcessOutput();
                EXPECT_EQ (process.getExitCode(), 0u) << output;
                // A warning does not change the exit code, so the text is searched as well.
                EXPECT_FALSE (output.containsIgnoreCase ("warn") || output.containsIgnoreCase ("fail")) << output;
                // The count is per channel, so 12345 is right for one, two or six channels. This
                // and the next check depend on the exact layout of the program's output, spaces
                // included.
                EXPECT_TRUE (output.contains ("= 12345 samples")) << output;
                EXPECT_TRUE (output.contains ("Channels       : " + juce::String (channels))) << output;
            }
        }
    }
}
} // namespace
