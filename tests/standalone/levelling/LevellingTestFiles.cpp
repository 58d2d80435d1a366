/*
 * Synthesises speech-like takes, writes them through libsndfile and helps the tests wait for the
 * view's work. The samples depend only on the index, rate and level, so writeWav can ask for them
 * chunk by chunk and a take can be made again exactly. serveMessagesUntil dispatches messages
 * itself, so it belongs on the message thread.
 */
#include "LevellingTestFiles.h"

#include "audiofiles/Libsndfile.h"
#include "audiofiles/SystemFiles.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace levelling_testing
{
bool serveMessagesUntil (const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;

    // The condition is looked at before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        // With true the call returns at once when no message is pending; the sleep then keeps the
        // loop from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void writeWav (const juce::File& file, int channels, double rate, juce::int64 length, const std::function<float (int, juce::int64)>& fill, bool floatSamples)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = (int) rate;
    info.format = SF_FORMAT_WAV | (floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);

    // Through a descriptor of the levelling library's, which takes any name on any system:
    // libsndfile's own open takes the name in the ANSI code page on Windows.
    file.deleteFile();
    levelling::libsndfile::OwnedDescriptor descriptor { levelling::files::createNew (file) };
    auto* sndfile = descriptor.descriptor >= 0 ? levelling::libsndfile::openThroughDescriptor (descriptor.descriptor, SFM_WRITE, info) : nullptr;

    if (sndfile == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    constexpr juce::int64 chunk = 8192;
    // Holds interleaved samples, 16384 for stereo, however long the file is. A length of 10000 is
    // written as 8192 frames and then 1808.
    std::vector<float> frames ((size_t) (chunk * channels));

    for (juce::int64 start = 0; start < length; start += chunk)
    {
        const auto count = std::min (chunk, length - start);

        for (juce::int64 i = 0; i < count; ++i)
            for (int channel = 0; channel < channels; ++channel)
                frames[(size_t) (i * channels + channel)] = fill (channel, start + i);

        sf_writef_float (sndfile, frames.data(), count);
    }

    sf_close (sndfile);
}

float speechLike (juce::int64 index, double rate, float level)
{
    const auto t = (double) index / rate;
    const auto syllable = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t);
    const auto phrase = std::fmod (t, 3.0) < 2.2 ? 1.0 : 0.0;
    const auto voice = std::sin (2.0 * juce::MathConstants<double>::pi * 140.0 * t) + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 280.0 * t);
    const auto room = 0.002 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t + 0.37 * (double) (index % 97));
    // The two tones sum to at most 1.5, so the division keeps the voice within level; the room
    // adds at most 0.002, also between phrases.
    return (float) (level * syllable * phrase * voice / 1.5 + room);
}

juce::File uniqueScratchFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace levelling_testing
