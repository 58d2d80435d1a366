#pragma once

#include "Loudness.h"
#include "ProcessorSlot.h"
#include "audiofiles/AudioFileWriter.h"

#include <atomic>
#include <optional>

namespace levelling
{
/** Gains around the plug-in that level a set of takes, as an editor's clip gain and a loudness
    normaliser do, and a true-peak limiter after it; the plug-in's own sound is not changed. */
struct Levelling
{
    /** Integrated loudness every input is brought to by a gain before the plug-in. */
    std::optional<double> inputLufs;

    /** Where a front end stages the inputs when it levels to a target and the user named no
        staging level: EBU R128's programme level, which meets the compressor where it narrows
        the gap between a quiet speaker and a loud one most, short of the soft clipper. */
    static constexpr double defaultInputLufs = -23.0;

    /** Integrated loudness every output is brought to by a gain after the plug-in... */
    std::optional<double> targetLufs;

    /** ...with its true peak, in dBTP, at or under this ceiling. */
    double maxTruePeakDb = -1.0;

    /** Where the target would put the true peak over the ceiling: a limiter holds the peaks at
        the ceiling, or without it the gain stops there, short of the target. */
    bool limiter = true;

    /** With a target and staging, the speech rider rides the gain before the plug-in: each
        stretch of speech brought towards the staging level, slowly, and the room in the pauses
        kept down, before the plug-in and after it (see planSpeechRide and planRoomHold). */
    bool rider = true;
};

/** What the speech rider did to a take. */
struct RiderReading
{
    /** Its lowest and highest gain, in dB, besides the staging gain; 0 where it found no speech. */
    double lowestDb = 0.0, highestDb = 0.0;

    /** How much of the take it found to be speech, in seconds. */
    double speechSeconds = 0.0;

    /** The deepest its hold on the room after the plug-in went, in dB (0 or negative). */
    double deepestHoldDb = 0.0;
};

/** One file's way through the plug-in. */
struct LevellingJob
{
    AudioInput* input = nullptr;
    juce::String inputName;
    juce::File output;
    Encoding outputEncoding;
    juce::String outputName;
    bool mayReplace = false;
    bool makeFolder = false; // the output's folder, and those above it, made when it is written
    std::optional<double> lossyQuality; // 0 to 1, for a lossy output (see AudioFileWriter)
    Levelling levelling;
};

/** What a finished render did and measured. */
struct LevellingReport
{
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int latency = 0;
    Encoding encoding;

    /** The input, and the file as written (decoded again for a lossy one). */
    LoudnessReading before, after;
    double stagingGainDb = 0.0, finalGainDb = 0.0;

    /** What the speech rider did, when it was asked to ride. */
    std::optional<RiderReading> rider;

    /** The deepest the limiter reduced the gain, in dB (negative), when it ran. */
    std::optional<double> limiterReductionDb;

    /** How many times the gain and the limiter were applied again, from the rendered audio,
        because the file written missed the target or went over the ceiling (at most twice). */
    int corrections = 0;

    /** How far the output ends below the loudness target, when the true-peak ceiling stopped it. */
    std::optional<double> belowTargetLu;

    /** Why the levelling asked for could not be done, when it could not: the file is written
        with no gain where there was nothing to measure. */
    std::optional<juce::String> notLevelled;

    /** Where the levelling aimed: a target, its ceiling, and a loudness an input was staged at. */
    std::optional<double> targetLufs;
    double ceilingDb = 0.0;

    juce::int64 clippedSamples = 0;
    double peakWrittenDb = 0.0;

    /** True unless the file was not levelled, ended further from its target than a listener
        would let pass (0.5 LU), or above its ceiling. */
    bool reachedTarget() const noexcept;

    /** How many channels the plug-in compresses: the first two of a wider input. */
    int compressedChannels() const noexcept { return juce::jmin (channels, 2); }
};

/** Levels files through a processor. With a target, the input goes through the processor once,
    into a temporary stream of floats beside the output, while its loudness and true peak are
    measured; the final gain and, where the ceiling binds, the limiter are applied as that
    stream is written out; the file written is measured, and where it missed the target or the
    ceiling it is written once more from the same stream. Each run starts the processor afresh,
    so the same input always gives the same output. Renders run on any thread. */
class Leveller
{
public:
    Leveller (ProcessorSlot& slot, int blockSize);

    /** Renders the job, as a DAW's bounce does: the processor's latency is compensated, so the
        output lines up with the input and has its length. progress goes from 0 to 1; cancelled
        is looked at once a block. Throws FileError on any failure, and Cancelled, leaving the
        output as it was and no temporary file. */
    LevellingReport render (const LevellingJob& job, std::atomic<float>& progress, const std::atomic<bool>& cancelled);

    /** Renders audio held in memory through the processor alone, and returns what came out. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate);

private:
    struct Run;

    ProcessorSlot& slot;
    const int blockSize;
};

/** Audio held in memory, read as a file would be. */
class BufferInput final : public AudioInput
{
public:
    BufferInput (const juce::AudioBuffer<float>& audio, double rate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLength() const override { return buffer.getNumSamples(); }
    void rewind() override { position = 0; }
    void read (juce::AudioBuffer<float>& destination, int count) override;

private:
    const juce::AudioBuffer<float>& buffer;
    double sampleRate;
    int position = 0;
};
} // namespace levelling
