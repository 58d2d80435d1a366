#pragma once

#include "AudioFileReader.h"
#include "Encodings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace levelling
{
class LoudnessMeter;

/** Makes the folder and any missing folders above it; throws FileError with the system's reason
    when that fails. */
void makeFolderChain (const juce::File& folder);

/** A file written beside its target as a hidden temporary file and moved over it only once all of
    it is on the disk: until then, and whenever writing fails, the target is left as it was, and
    the temporary file is deleted when this goes away. The temporary file is one of the pending
    files that a signal removes (PendingFiles.h). */
class AudioFileWriter
{
public:
    /** Starts writing; throws FileError if the folder does not exist (with makeFolder, if it
        and the folders above it cannot be made), or the file cannot be created in the encoding
        with this rate and channel count. Whole-number encodings of 24
        bits or fewer are dithered with TPDF noise from a generator seeded with ditherSeed, so the
        same audio and seed always give the same file. A lossy codec encodes at lossyQuality,
        from 0 (the smallest file) to 1 (the best sound), or at a quality of its own that keeps
        speech transparent: Vorbis 0.6, Opus 0.25, MP3 0.8. */
    AudioFileWriter (const juce::File& target, Encoding encoding, double sampleRate, int channels, const juce::String& shownName, juce::uint32 ditherSeed, bool makeFolder = false, std::optional<double> lossyQuality = std::nullopt);
    ~AudioFileWriter();

    /** Appends the buffer's samples from start; throws FileError if the write fails. In every
        encoding but floating point, a sample beyond full scale is clipped to it and counted (a
        full-scale sample that dither takes a step over is stored at full scale, uncounted). A NaN
        sample is written as silence, and so is an infinite one in floating point. */
    void write (const juce::AudioBuffer<float>& buffer, int start, int count);

    /** Completes the file, makes sure it is on the disk and reads it back to check its length
        and channels; nothing more can be written. Throws FileError on any failure. */
    void complete();

    /** The completed file, opened for reading as a reader of the target would read it. */
    std::unique_ptr<AudioFileReader> openWritten() const;

    /** Completes the file if that is not done, and moves it over the target, replacing a file
        there only if allowed to. Throws FileError on any failure, leaving the target as it was. */
    void commit (bool mayReplace);

    /** From now on, every sample is also given to the meter as it is stored in the file: after
        dither and clipping, as a reader of a lossless file reads it back. */
    void measureWith (LoudnessMeter& meter) noexcept;

    /** How many samples were clipped at full scale so far. */
    juce::int64 getClippedSamples() const noexcept { return clipped; }

    /** The largest magnitude written so far, as stored in the file (after dither and clipping),
        with full scale 1. */
    float getPeakWritten() const noexcept { return peak; }

    const juce::File& getTarget() const noexcept { return target; }

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
    juce::File target;
    juce::int64 clipped = 0;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};
} // namespace levelling
