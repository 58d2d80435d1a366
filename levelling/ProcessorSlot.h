#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace levelling
{
/** What a render goes through: the plug-in's processor, hosted from its bundle or run directly,
    which its front end prepares and releases on whatever thread that kind of processor needs.
    The levelling itself never touches the message thread. */
class ProcessorSlot
{
public:
    virtual ~ProcessorSlot() = default;

    /** Prepares a fresh run for audio of this rate and channel count, in blocks of at most
        blockSize samples, and returns the latency the processor then reports, in samples.
        Throws FileError when the processor does not take the channel count. */
    virtual int prepare (double sampleRate, int channels, int blockSize) = 0;

    /** Processes one block in place. */
    virtual void process (juce::AudioBuffer<float>& block) = 0;

    /** Ends the run that prepare began. */
    virtual void release() = 0;
};
} // namespace levelling
