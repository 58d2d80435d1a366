/*
 * Reduces an audio file to one lowest and one highest sample per column, over all channels
 * together. The file is read a block at a time, so memory does not grow with its length, and each
 * block is cut into runs that end where a column does. Cancelling is noticed between blocks and
 * leaves by throwing levelling::Cancelled.
 */
#include "standalone/levelling/OVTakeOverview.h"

#include "audiofiles/AudioFileReader.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int blockFrames = 4096;
} // namespace

OVTakeOverview computeTakeOverview (const juce::File& file, int columns, std::atomic<float>& progress, const std::atomic<bool>& cancelled)
{
    progress = 0.0f;
    levelling::AudioFileReader reader (file, file.getFileName());
    const auto length = reader.getLength();
    const auto channels = reader.getNumChannels();
    const auto count = (size_t) std::max (1, columns);

    OVTakeOverview overview;
    overview.channels = channels;
    overview.sampleRate = reader.getSampleRate();
    overview.seconds = (double) length / reader.getSampleRate();
    // The limits start inverted so that the first sample replaces both; a column without frames
    // keeps its minimum above its maximum.
    overview.minimum.assign (count, std::numeric_limits<float>::max());
    overview.maximum.assign (count, std::numeric_limits<float>::lowest());

    // Column c holds the frames from c * length / count up to the next column's first.
    const auto firstFrameOf = [length, count] (size_t column)
    { return (juce::int64) (column * (juce::uint64) length / count); };

    juce::AudioBuffer<float> block (channels, blockFrames);
    size_t column = 0;

    for (juce::int64 start = 0; start < length;)
    {
        if (cancelled)
            throw levelling::Cancelled();

        const auto frames = (int) std::min<juce::int64> (blockFrames, length - start);
        reader.read (block, frames);

        for (int done = 0; done < frames;)
        {
            // A loop, since columns may hold no frame: with 3 frames in 5 columns, the frames fall
            // in columns 1, 3 and 4. It ends by the last column, as the one after would start at
            // length.
            while (firstFrameOf (column + 1) <= start + done)
                ++column;

            // With 10000 frames in 4 columns, the first block gives runs of 2500 and 1596, and
            // column 1 goes on with 904 from the next block.
            const auto run = (int) std::min<juce::int64> (frames - done, firstFrameOf (column + 1) - (start + done));

            for (int channel = 0; channel < channels; ++channel)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (channel, done), run);
                overview.minimum[column] = std::min (overview.minimum[column], range.getStart());
                overview.maximum[column] = std::max (overview.maximum[column], range.getEnd());
            }

            done += run;
        }

        start += frames;
        progress = (float) ((double) start / (double) length);
    }

    // Floating-point files may go past full scale; the overview's scale ends there.
    for (size_t c = 0; c < count; ++c)
    {
        const auto empty = overview.minimum[c] > overview.maximum[c];
        overview.minimum[c] = empty ? 0.0f : juce::jlimit (-1.0f, 1.0f, overview.minimum[c]);
        overview.maximum[c] = empty ? 0.0f : juce::jlimit (-1.0f, 1.0f, overview.maximum[c]);
    }

    // A file without frames skips the loop, and reaches 1 only here.
    progress = 1.0f;
    return overview;
}
