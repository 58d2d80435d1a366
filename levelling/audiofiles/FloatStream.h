#pragma once

#include "PendingFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace levelling
{
/** Rendered audio kept on the disk between passes, exactly as it came out (32-bit floats, frames
    in order), in a hidden temporary file beside the output it will become: on the output's own
    disk, and removed with the other pending files by a signal or the next run if it is left.
    Written once from start to end, then read from its start as often as needed. */
class FloatStream
{
public:
    /** Creates the file beside target; throws FileError, naming shownName, if it cannot. */
    FloatStream (const juce::File& target, int channels, const juce::String& shownName);
    ~FloatStream();

    /** Appends the buffer's first count frames; throws FileError, naming the output, when the
        disk takes no more. */
    void append (const juce::AudioBuffer<float>& buffer, int count);

    juce::int64 getLength() const noexcept { return framesWritten; }

    /** Reads the next count frames into the buffer's start, from the start after rewind(). */
    void read (juce::AudioBuffer<float>& buffer, int count);
    void rewind() noexcept { framesRead = 0; }

private:
    const int channels;
    const juce::String shownName;
    PendingFiles::Temporary temporary;
    juce::int64 framesWritten = 0, framesRead = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (FloatStream)
};
} // namespace levelling
