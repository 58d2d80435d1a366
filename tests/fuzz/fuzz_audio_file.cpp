// Audio files: any bytes under any extension the levelling tool reads, opened as it opens its
// input, read over twice as the leveller reads it, measured, and heard by the speech rider.

#include "FuzzSupport.h"

#include "Loudness.h"
#include "SpeechRider.h"
#include "audiofiles/AudioFileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <sanitizer/lsan_interface.h>
#include <unistd.h>

namespace
{
// The first byte of an input chooses the extension its other bytes are read under.
constexpr std::array<const char*, 7> extensions { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".opus", ".mp3" };

// The audio read of each input at most, in samples of all its channels: some five seconds of
// stereo at 48 kHz. A few kilobytes of FLAC or MP3 can decode to many minutes, all of it read and
// measured as the first seconds are; beyond them an input would cost time and find nothing new.
constexpr juce::int64 mostSamplesRead = 1 << 19;

// The first pass reads this many frames at a time: no divisor of the reader's slices or of the
// meter's blocks, so that its reads end everywhere in theirs.
constexpr int framesPerRead = 1000;

/** The process's own folder, made with the first input and removed at exit with the one file in
    it: the last input written, under the extension it chose. */
struct Scratch
{
    std::string folder, file;
};

Scratch* scratch = nullptr;

void removeScratch()
{
    if (! scratch->file.empty())
        ::unlink (scratch->file.c_str());

    ::rmdir (scratch->folder.c_str());
}

void makeScratch()
{
    const auto* temporary = std::getenv ("TMPDIR");
    auto folder = std::string (temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/fuzz_audio_file.XXXXXX";
    fuzzing::require (::mkdtemp (folder.data()) != nullptr, "a scratch folder can be made");
    scratch = new Scratch { folder, {} };
    std::atexit (removeScratch);
}

/** Writes the input's bytes after the first to the scratch file, under the extension the first
    byte chooses. */
juce::File writeInput (const uint8_t* data, size_t size)
{
    const auto path = scratch->folder + "/input" + extensions[data[0] % extensions.size()];

    if (path != scratch->file && ! scratch->file.empty())
        ::unlink (scratch->file.c_str());

    scratch->file = path;
    auto* out = std::fopen (path.c_str(), "wb");
    fuzzing::require (out != nullptr, "the scratch file can be written");
    const auto written = std::fwrite (data + 1, 1, size - 1, out);
    fuzzing::require (std::fclose (out) == 0 && written == size - 1, "the input is written whole");
    return juce::File (path);
}

/** mpg123, with which libsndfile decodes MP3, tells of every damaged frame on the C library's
    standard error stream: thousands of lines a second here. While the reader runs, that stream
    goes to /dev/null. The sanitizers write their reports to the descriptor, and libFuzzer
    through a stream of its own, so they are still seen, and an exception that escapes puts the
    stream back before its message is printed. */
FILE* reports = nullptr;

struct QuietDecoders
{
    QuietDecoders()
    {
        static auto* const silent = std::fopen ("/dev/null", "w");
        stderr = silent;
    }

    ~QuietDecoders() { stderr = reports; }

    JUCE_DECLARE_NON_COPYABLE (QuietDecoders)
};

std::terminate_handler terminateAsBefore = nullptr;

[[noreturn]] void terminateWithReports()
{
    stderr = reports;
    terminateAsBefore();
    std::abort();
}

void keepReports()
{
    reports = stderr;
    terminateAsBefore = std::set_terminate (terminateWithReports);
}

std::unique_ptr<levelling::AudioFileReader> openReader (const juce::File& file)
{
    const QuietDecoders quiet;
    return std::make_unique<levelling::AudioFileReader> (file, file.getFileName());
}

/** The reader, as far as mostSamplesRead reaches, read as the leveller reads its input: a first
    pass from where the reader opened, then passes from a rewind, which must read what the first
    one read. Every sample read must be finite.

    An MP3 decoder (mpg123) keeps its synthesis filter's state through a seek to the start, so a
    pass after a rewind may differ from the first in the last bit of some samples, by whether an
    odd or even number of frames was decoded before it: MP3 passes agree to within that rounding.
    The other codecs start again as they started. */
class TwoPassInput final : public levelling::AudioInput
{
public:
    explicit TwoPassInput (levelling::AudioFileReader& fileReader)
        : reader (fileReader)
        , length (std::min (fileReader.getLength(), mostSamplesRead / fileReader.getNumChannels()))
        , firstPass ((size_t) (length * fileReader.getNumChannels()))
    {
    }

    int getNumChannels() const override { return reader.getNumChannels(); }
    double getSampleRate() const override { return reader.getSampleRate(); }
    juce::int64 getLength() const override { return length; }

    void rewind() override
    {
        {
            const QuietDecoders quiet;
            reader.rewind();
        }

        if (! comparing)
        {
            // MP3 passes differ by a unit or two in the last place of the first pass's peak;
            // 10^-5 of that peak, a hundred units and more, still tells a rounding from other audio.
            const auto mp3 = reader.getEncoding().container == levelling::Container::mp3;
            tolerance = mp3 ? 1.0e-5f * firstPeak : 0.0f;
            comparing = true;
        }

        position = 0;
    }

    void read (juce::AudioBuffer<float>& buffer, int count) override
    {
        {
            const QuietDecoders quiet;
            reader.read (buffer, count);
        }

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            auto* kept = firstPass.data() + channel * length + position;

            for (int i = 0; i < count; ++i)
            {
                fuzzing::require (std::isfinite (samples[i]), "every sample read is finite");

                if (comparing)
                {
                    fuzzing::require (std::abs (samples[i] - kept[i]) <= tolerance, "a pass after a rewind reads the audio of the first pass");
                }
                else
                {
                    kept[i] = samples[i];
                    firstPeak = std::max (firstPeak, std::abs (samples[i]));
                }
            }
        }

        position += count;
    }

private:
    levelling::AudioFileReader& reader;
    const juce::int64 length;
    std::vector<float> firstPass; // channel after channel
    juce::int64 position = 0;
    float firstPeak = 0.0f, tolerance = 0.0f;
    bool comparing = false;
};

bool isOgg (levelling::Container container)
{
    return container == levelling::Container::ogg || container == levelling::Container::opus;
}

/** What the reader says of a file it opened: audio of the container its extension names (Vorbis
    and Opus under either Ogg extension), with channels, a rate from 8 kHz to 768 kHz and a
    length. */
void requireOpenedAsDocumented (const levelling::AudioFileReader& reader, const juce::File& file)
{
    const auto named = levelling::containerForExtension (file);
    const auto content = reader.getEncoding().container;

    fuzzing::require (named.has_value() && (content == *named || (isOgg (content) && isOgg (*named))),
                      "the file's audio is of the container its extension names");
    fuzzing::require (reader.getNumChannels() >= 1, "the file has at least one channel");
    fuzzing::require (reader.getSampleRate() >= 8000.0 && reader.getSampleRate() <= 768000.0,
                      "the file's sample rate is one the levelling measures, 8 kHz to 768 kHz");
    fuzzing::require (reader.getLength() >= 0, "the file's length is not negative");
}

/** The speech rider's plan of what the first pass read: a ride within its range, the loudness
    it would leave a number. */
void requireARideWithinRange (const levelling::SpeechAnalyser& analyser)
{
    const auto& frames = analyser.frames();
    const auto ride = levelling::planSpeechRide (frames, levelling::findSpeech (frames));

    for (const auto db : ride.decibels())
        fuzzing::require (std::isfinite (db) && db >= -12.0f && db <= 24.0f, "the ride is finite, within its 12 dB down and 24 dB up");

    fuzzing::require (! std::isnan (levelling::riddenLoudness (frames, ride)), "the ridden loudness is a number, never NaN");
}

/** The leveller's two passes over the input: the first read here in blocks of its own and heard
    by the speech rider, the second by the loudness measurement. */
void readTwiceAndMeasure (levelling::AudioFileReader& reader)
{
    TwoPassInput input (reader);
    juce::AudioBuffer<float> block (input.getNumChannels(), framesPerRead);
    std::unique_ptr<levelling::SpeechAnalyser> analyser;

    if (levelling::GatedLoudness::canMeasure (input.getNumChannels(), input.getSampleRate()))
        analyser = std::make_unique<levelling::SpeechAnalyser> (input.getNumChannels(), input.getSampleRate());

    for (juce::int64 start = 0; start < input.getLength(); start += framesPerRead)
    {
        const auto count = (int) std::min ((juce::int64) framesPerRead, input.getLength() - start);
        input.read (block, count);

        if (analyser != nullptr)
            analyser->add (block.getArrayOfReadPointers(), count);
    }

    if (analyser != nullptr)
        requireARideWithinRange (*analyser);

    const auto nonFiniteInFirstPass = reader.getNonFiniteSamples();
    const auto reading = levelling::measureLoudness (input);

    fuzzing::require (reader.getNonFiniteSamples() == 2 * nonFiniteInFirstPass,
                      "the second pass reads as many non-finite samples as silence as the first");
    fuzzing::require (! std::isnan (reading.integratedLufs) && ! std::isnan (reading.loudnessRangeLu)
                          && ! std::isnan (reading.samplePeakDb) && ! std::isnan (reading.truePeakDb),
                      "finite audio measures as numbers, never NaN");
    fuzzing::require (reading.truePeakDb >= reading.samplePeakDb, "the true peak is at least the sample peak");
}
} // namespace

// libsndfile 1.2.0 leaks the Vorbis decoder's setup (5784 bytes from vorbis_info_init) when a
// Vorbis stream's headers turn out malformed while it opens the file: sf_open_fd fails and
// nothing is left that could free it. Any other leak is still reported.
const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    keepReports();
    makeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto file = writeInput (data, size);

    // A FileError is how the reader and the meter refuse what they cannot take.
    try
    {
        const auto reader = openReader (file);
        requireOpenedAsDocumented (*reader, file);
        readTwiceAndMeasure (*reader);
    }
    catch (const levelling::FileError&)
    {
    }

    return 0;
}
