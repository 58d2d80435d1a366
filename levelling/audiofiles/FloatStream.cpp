/*
 * Spools float audio through a pending temporary file. Appending interleaves a planar buffer into
 * a scratch vector and writes it at an offset worked out from the frames already written; reading
 * reverses this from a separate frame counter, so rewinding only resets that counter. Both
 * directions share the scratch vector, so calls on one stream must not overlap.
 */
#include "FloatStream.h"

#include "FileError.h"
#include "SystemFiles.h"

#include <cerrno>
#include <cstring>

namespace levelling
{
FloatStream::FloatStream (const juce::File& target, int numChannels, const juce::String& name)
    : channels (numChannels)
    , shownName (name)
    , temporary (PendingFiles::createBeside (target, name))
{
}

FloatStream::~FloatStream()
{
    // Removed before closing, while the descriptor still marks the file as being written against
    // another run's sweep.
    PendingFiles::discard (temporary.file);
    files::close (temporary.descriptor);
}

void FloatStream::append (const juce::AudioBuffer<float>& buffer, int count)
{
    jassert (buffer.getNumChannels() == channels && count <= buffer.getNumSamples());
    interleaved.resize ((size_t) count * (size_t) channels);

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        // In stereo, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7.
        for (int i = 0; i < count; ++i)
            interleaved[(size_t) (i * channels + channel)] = samples[i];
    }

    const auto bytes = interleaved.size() * sizeof (float);
    // In 64 bits, as framesWritten is: 1000 stereo frames put the next at byte 8000.
    const auto offset = framesWritten * channels * (juce::int64) sizeof (float);
    auto* data = reinterpret_cast<const char*> (interleaved.data());

    for (size_t done = 0; done < bytes;)
    {
        // Cleared so that a write of zero bytes is reported as a full disk, not with a stale
        // error.
        errno = 0;
        const auto written = files::writeAt (temporary.descriptor, data + done, bytes - done, offset + (juce::int64) done);

        if (written <= 0)
            throw FileError ("cannot write " + shownName + ": " + juce::String (std::strerror (errno != 0 ? errno : ENOSPC)));

        done += (size_t) written;
    }

    // Advanced only once every byte is written, so a failed append leaves the length unchanged.
    framesWritten += count;
}

void FloatStream::read (juce::AudioBuffer<float>& buffer, int count)
{
    jassert (buffer.getNumChannels() == channels && count <= buffer.getNumSamples() && framesRead + count <= framesWritten);
    interleaved.resize ((size_t) count * (size_t) channels);

    const auto bytes = interleaved.size() * sizeof (float);
    const auto offset = framesRead * channels * (juce::int64) sizeof (float);
    auto* data = reinterpret_cast<char*> (interleaved.data());

    for (size_t done = 0; done < bytes;)
    {
        const auto got = files::readAt (temporary.descriptor, data + done, bytes - done, offset + (juce::int64) done);

        if (got <= 0)
            throw FileError ("cannot write " + shownName + ": its rendered audio could not be read back (" + juce::String (std::strerror (errno)) + ")");

        done += (size_t) got;
    }

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < count; ++i)
            samples[i] = interleaved[(size_t) (i * channels + channel)];
    }

    framesRead += count;
}
} // namespace levelling
