#pragma once

#include "audiofiles/AudioInput.h"
#include "audiofiles/FileError.h"

#include <atomic>

#include <memory>
#include <vector>

namespace levelling
{
/** How the loudness of a reading was measured. */
enum class LoudnessMeasure
{
    /** BS.1770-4's gated integration over 400 ms blocks, as EBU R128 measures a programme. */
    gatedIntegrated,

    /** A clip shorter than one 400 ms block: the K-weighted mean square of the whole clip, one
        block as long as the clip, with the absolute gate of -70 LUFS and no relative gate. */
    wholeShortClip
};

/** What a loudness measurement found. */
struct LoudnessReading
{
    /** Integrated loudness in LUFS, by the measure below; minus infinity when nothing passes the
        gates, as for silence. */
    double integratedLufs = 0.0;

    LoudnessMeasure measure = LoudnessMeasure::gatedIntegrated;

    /** Loudness range (EBU Tech 3342) in LU, from the short-term loudness. */
    double loudnessRangeLu = 0.0;

    /** The largest absolute sample value in dBFS; minus infinity for silence. */
    double samplePeakDb = 0.0;

    /** The true peak (BS.1770-4's oversampled peak) in dBTP; minus infinity for silence. */
    double truePeakDb = 0.0;
};

/** Measures loudness as audio goes past, in blocks of any size, with libebur128. Channels 1 and
    2 count as left and right, a third as centre, then the surrounds as in BS.1770's 5.1 order,
    so a mono file counts as one loudspeaker (3 dB below the same signal on two). Audio shorter
    than one gating block (400 ms) is measured over the whole clip.

    The measuring runs on threads of its own, a chunk of audio behind the thread that adds it,
    so that it takes the other core rather than the time of the pass that feeds it. */
class LoudnessMeter
{
public:
    /** Throws FileError for a channel count or rate that cannot be measured: any but 1 to 64
        channels at 8 kHz to 768 kHz. */
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    /** Adds the buffer's first count samples of every channel. */
    void add (const juce::AudioBuffer<float>& buffer, int count);

    /** Adds frames of interleaved samples: floats, or 32-bit whole numbers with full scale at
        2^31, as a file's samples are stored. */
    void addInterleaved (const float* samples, int frames);
    void addInterleaved (const int* samples, int frames);

    /** Adds frames of interleaved 16-bit samples, full scale 2^15. */
    void addInterleaved (const short* samples, int frames);

    /** Waits for the audio added so far to be measured, and what it measured; throws FileError
        if the measuring failed. Nothing may be added afterwards. */
    LoudnessReading read();

private:
    struct Measuring;

    /** Copies the frames into the chunk being filled, in runs that fit it. */
    template <typename CopyRun>
    void addFrames (int frames, CopyRun&& copyRun);
    void handOver();

    const int channels;
    std::unique_ptr<Measuring> measuring;
    std::vector<float> filling;
    size_t filled = 0;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};

/** Reads the whole input from its start through a loudness meter, leaving it at its end;
    throws FileError if it cannot be read. */
LoudnessReading measureLoudness (AudioInput& input);

/** The same, for a front end that measures in the background: progress goes from 0 to 1, and
    cancelled is looked at once a block (Cancelled is thrown). */
LoudnessReading measureLoudness (AudioInput& input, std::atomic<float>& progress, const std::atomic<bool>& cancelled);

/** A gain or a level in decibels, minus infinity for silence. */
double decibelsOf (double gain);

/** How a measure is named in tables and JSON: "integrated", "whole clip". */
juce::String describe (LoudnessMeasure measure);

/** A level in decibels with the given decimals, or "-inf" for silence. */
juce::String formatDecibels (double db, int decimals);
} // namespace levelling
