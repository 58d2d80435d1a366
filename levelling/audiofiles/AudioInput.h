#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace levelling
{
/** Audio that is read from its start to its end in blocks: a file or a buffer in memory. */
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLength() const = 0;

    /** Goes back to the start, for another pass over the same audio. */
    virtual void rewind() = 0;

    /** Reads the next count frames into the start of the buffer, which has getNumChannels()
        channels and room for them. Throws FileError if they cannot all be read. */
    virtual void read (juce::AudioBuffer<float>& buffer, int count) = 0;
};
} // namespace levelling
