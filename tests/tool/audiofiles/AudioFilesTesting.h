#pragma once

// What the audio files' tests share: a scratch folder, signals, writing and reading whole files,
// and the limits a full disk or a user without root's powers would set.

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

namespace tool_testing
{
using levelling::AudioFileReader;
using levelling::AudioFileWriter;
using levelling::bitsOf;
using levelling::Container;
using levelling::Encoding;
using levelling::FileError;
using levelling::SampleFormat;

/** A folder of its own under the system's temporary folder, made in one step so that no other
    test program running at the same time can take it too, and deleted with all it holds. */
struct ScratchFolder
{
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** The names of everything in the folder, hidden files included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray found;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            found.add (entry.getFileName());

        found.sort (false);
        return found;
    }

    const juce::File folder = makeUniqueFolder();

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("volmira-audio-files-XXXXXX").getFullPathName().toStdString();
        const auto* made = ::mkdtemp (pattern.data());
        EXPECT_NE (made, nullptr) << std::strerror (errno);
        return juce::File (pattern);
    }
};

/** The message of the FileError the action throws, or "(nothing thrown)". */
inline juce::String messageOf (const std::function<void()>& action)
{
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
inline juce::AudioBuffer<float> tones (int channels, int length, double sampleRate)
{
    return testing_support::makeSignal (channels, length, [sampleRate] (int channel, int index)
                                        { return 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 220.0 * channel) * index / sampleRate); });
}

/** Noise that no codec can make much smaller. */
inline juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::Random random (1234);
    return testing_support::makeSignal (channels, length, [&random] (int, int)
                                        { return random.nextFloat() - 0.5f; });
}

inline juce::AudioBuffer<float> constant (int length, double value)
{
    return testing_support::makeSignal (1, length, [value] (int, int)
                                        { return (float) value; });
}

struct Levels
{
    juce::int64 clipped = 0;
    float peak = 0.0f;
};

/** Writes the audio to the target in blocks of the given size (all at once for 0) and commits it. */
inline Levels writeAudio (const juce::File& target, Encoding encoding, double sampleRate, const juce::AudioBuffer<float>& audio, juce::uint32 seed = 1, int blockSize = 0)
{
    AudioFileWriter writer (target, encoding, sampleRate, audio.getNumChannels(), target.getFileName(), seed);
    const auto length = audio.getNumSamples();
    const auto step = blockSize > 0 ? blockSize : std::max (1, length);

    for (int start = 0; start < length; start += step)
        writer.write (audio, start, std::min (step, length - start));

    writer.commit (false);
    return { writer.getClippedSamples(), writer.getPeakWritten() };
}

/** All the audio of a reader that has read none yet, read in blocks of an awkward size. */
inline juce::AudioBuffer<float> readAll (AudioFileReader& reader)
{
    const auto length = (int) reader.getLength();
    juce::AudioBuffer<float> audio (reader.getNumChannels(), length), block (reader.getNumChannels(), 1000);

    for (int start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = std::min (block.getNumSamples(), length - start);
        reader.read (block, count);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.copyFrom (channel, start, block, channel, 0, count);
    }

    return audio;
}

inline juce::AudioBuffer<float> readFile (const juce::File& file)
{
    AudioFileReader reader (file, file.getFileName());
    return readAll (reader);
}

inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

inline int samplesBetweenSteps (const juce::AudioBuffer<float>& audio, float step)
{
    int between = 0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            between += std::fmod (audio.getSample (channel, i) / step, 1.0f) != 0.0f ? 1 : 0;

    return between;
}

inline juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Writes samples straight through libsndfile, in formats and with values AudioFileWriter never
    writes. */
inline void writeWithLibsndfile (const juce::File& file, int format, int channels, const std::vector<double>& interleaved)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    auto* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sndfile, nullptr) << sf_strerror (nullptr);
    EXPECT_EQ (sf_writef_double (sndfile, interleaved.data(), (sf_count_t) interleaved.size() / channels), (sf_count_t) interleaved.size() / channels);
    sf_close (sndfile);
}

inline void cutShort (const juce::File& file, juce::int64 bytesLeft)
{
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytesLeft), 0);
}

/** Where a program is found on the PATH, or nothing. */
inline std::optional<juce::File> findProgram (const juce::String& name)
{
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
        auto lowered = previous;
        lowered.rlim_cur = bytes;
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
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
        if (wasRoot)
        {
            EXPECT_EQ (::seteuid (65534), 0); // nobody
        }
    }

    ~WithoutRootPowers()
    {
        if (wasRoot)
        {
            EXPECT_EQ (::seteuid (0), 0);
        }
    }

private:
    const bool wasRoot;
};

inline const Encoding wav16 { Container::wav, SampleFormat::int16 }, wav24 { Container::wav, SampleFormat::int24 },
    wavFloat { Container::wav, SampleFormat::float32 }, aiff16 { Container::aiff, SampleFormat::int16 },
    flac16 { Container::flac, SampleFormat::int16 }, flac24 { Container::flac, SampleFormat::int24 },
    vorbis { Container::ogg, SampleFormat::lossy }, opus { Container::opus, SampleFormat::lossy },
    mp3 { Container::mp3, SampleFormat::lossy };
} // namespace tool_testing
