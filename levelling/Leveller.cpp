#include "Leveller.h"

#include "SpeechRider.h"
#include "TruePeakLimiter.h"
#include "audiofiles/FloatStream.h"

#include <cmath>
#include <functional>

namespace levelling
{
namespace
{
    using Sink = std::function<void (juce::AudioBuffer<float>& block)>;

    float gainForDecibels (double db)
    {
        return (float) std::pow (10.0, db / 20.0);
    }

    // Silence, or anything quieter than the gates let through, has no loudness to bring anywhere.
    double gainTowards (double targetLufs, double measuredLufs)
    {
        return std::isfinite (measuredLufs) ? targetLufs - measuredLufs : 0.0;
    }

    const juce::String nothingToMeasure { "nothing in it is louder than -70 LUFS, the gate below which loudness is not measured" };

    // A file written further from its target than this is written again, with the gain
    // corrected by what it missed, at most this many times.
    constexpr double correctAboveLu = 0.1;
    constexpr int maxCorrections = 3;

    // How far from its target a file may end and still count as levelled: about what a
    // listener notices between two takes.
    constexpr double onTargetLu = 0.5;

    // Above the ceiling by less than this counts as at it: the meter's own rounding.
    constexpr double ceilingToleranceDb = 0.05;

    // A lossy codec that put the peaks over the ceiling gets them held this much further under
    // it the second time, besides what it overshot by.
    constexpr double codecMarginDb = 0.1;

    // One seed for every file: the same input gives the same output whoever renders it.
    constexpr juce::uint32 ditherSeed = 0x566c6d72;

    constexpr int measuringBlock = 65536;

    // Frames read from a file or the stream, and written, at a time: few enough calls to the
    // system that they cost nothing, few enough samples to stay in the second-level cache.
    constexpr int framesPerChunk = 16384;
} // namespace

bool LevellingReport::reachedTarget() const noexcept
{
    if (notLevelled.has_value())
        return false;

    if (! targetLufs.has_value())
        return true;

    return std::abs (after.integratedLufs - *targetLufs) <= onTargetLu && after.truePeakDb <= ceilingDb + ceilingToleranceDb;
}

//==============================================================================
/** One job's passes over its audio, with the progress and the cancellation they share. */
struct Leveller::Run
{
    Leveller& leveller;
    const LevellingJob& job;
    std::atomic<float>& progress;
    const std::atomic<bool>& cancelled;
    LevellingReport report;
    // The speech rider's plan: where the speech is, its ride before the plug-in, the energies
    // around the plug-in that tell how it raised the room, and the hold on the room after it.
    SpeechMap speech;
    GainCurve ride, roomHold;
    std::unique_ptr<HopEnergies> inputHops, outputHops;
    int passesPlanned = 1, passesDone = 0;
    float shown = 0.0f;

    AudioInput& input() const { return *job.input; }
    const Levelling& levelling() const { return job.levelling; }

    /** Progress within the current pass; it never goes back, even when a pass is added. */
    void showProgress (float fraction)
    {
        const auto overall = juce::jmin (1.0f, ((float) passesDone + fraction) / (float) passesPlanned);

        if (overall > shown)
            progress.store (shown = overall);
    }

    void passDone()
    {
        ++passesDone;
        showProgress (0.0f);
    }

    void checkCancelled() const
    {
        if (cancelled.load (std::memory_order_relaxed))
            throw Cancelled();
    }

    /** Measures the audio from its start; a speech analyser, where one is given, hears it too. */
    LoudnessReading measure (AudioInput& audio, SpeechAnalyser* analyser = nullptr)
    {
        LoudnessMeter meter (audio.getNumChannels(), audio.getSampleRate());
        juce::AudioBuffer<float> block (audio.getNumChannels(), measuringBlock);
        audio.rewind();

        for (juce::int64 start = 0; start < audio.getLength(); start += measuringBlock)
        {
            checkCancelled();
            const auto count = (int) std::min ((juce::int64) measuringBlock, audio.getLength() - start);
            audio.read (block, count);
            meter.add (block, count);

            if (analyser != nullptr)
                analyser->add (block.getArrayOfReadPointers(), count);

            showProgress ((float) ((double) (start + count) / (double) audio.getLength()));
        }

        passDone();
        return meter.read();
    }

    /** The input, then as much silence as the latency, through the processor; the first latency
        samples that come out are dropped. The files are read and written a chunk at a time, and
        each chunk goes through the processor in its blocks. */
    void throughProcessor (float gainBefore, const Sink& toInput, const Sink& toOutput)
    {
        auto& processor = leveller.slot;
        const auto processorBlock = leveller.blockSize;
        report.latency = processor.prepare (report.sampleRate, report.channels, processorBlock);
        input().rewind();

        try
        {
            const auto paddedLength = report.length + report.latency;
            const auto chunkSize = processorBlock * std::max (1, framesPerChunk / processorBlock);
            juce::AudioBuffer<float> chunk (report.channels, chunkSize);

            for (juce::int64 start = 0; start < paddedLength; start += chunkSize)
            {
                checkCancelled();
                const auto count = (int) std::min ((juce::int64) chunkSize, paddedLength - start);
                const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, report.length - start);
                chunk.setSize (report.channels, count, false, false, true);
                chunk.clear();

                if (fromInput > 0)
                {
                    input().read (chunk, fromInput);
                    juce::AudioBuffer<float> read (chunk.getArrayOfWritePointers(), report.channels, 0, fromInput);
                    toInput (read);

                    ride.apply (read.getArrayOfWritePointers(), report.channels, start, fromInput);

                    if (gainBefore != 1.0f)
                        read.applyGain (gainBefore);
                }

                for (int offset = 0; offset < count; offset += processorBlock)
                {
                    juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), report.channels, offset, std::min (processorBlock, count - offset));
                    processor.process (block);
                }

                if (const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) report.latency - start); skip < count)
                {
                    juce::AudioBuffer<float> out (chunk.getArrayOfWritePointers(), report.channels, skip, count - skip);
                    toOutput (out);
                }

                showProgress ((float) ((double) (start + count) / (double) paddedLength));
            }
        }
        catch (...)
        {
            processor.release();
            throw;
        }

        processor.release();
        passDone();
    }

    /** The rendered stream written out with a gain and, where a ceiling is given, the limiter,
        whose look-ahead is taken out again so that the output keeps its place and length. */
    void writeFromStream (FloatStream& stream, AudioFileWriter& writer, double gainDb, std::optional<double> limiterCeilingDb)
    {
        const auto gain = gainForDecibels (gainDb);
        std::unique_ptr<TruePeakLimiter> limiter;

        if (limiterCeilingDb.has_value())
            limiter = std::make_unique<TruePeakLimiter> (report.channels, report.sampleRate, *limiterCeilingDb);

        const auto delay = limiter != nullptr ? limiter->getLatencySamples() : 0;
        const auto total = report.length + delay;
        juce::AudioBuffer<float> block (report.channels, framesPerChunk);
        stream.rewind();

        for (juce::int64 start = 0; start < total; start += framesPerChunk)
        {
            checkCancelled();
            const auto count = (int) std::min ((juce::int64) framesPerChunk, total - start);
            const auto fromStream = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, report.length - start);
            block.setSize (report.channels, count, false, false, true);
            block.clear();

            if (fromStream > 0)
                stream.read (block, fromStream);

            if (gain != 1.0f)
                block.applyGain (0, fromStream, gain);

            roomHold.apply (block.getArrayOfWritePointers(), report.channels, start, fromStream);

            if (limiter != nullptr)
                limiter->process (block.getArrayOfWritePointers(), count);

            if (const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) delay - start); skip < count)
                writer.write (block, skip, count - skip);

            showProgress ((float) ((double) (start + count) / (double) total));
        }

        report.limiterReductionDb.reset();

        if (limiter != nullptr)
            report.limiterReductionDb = limiter->getDeepestReductionDb();

        passDone();
    }

    /** The staged input through the processor into toOutput; an input not measured for its
        staging is measured on its way in. */
    void renderMeasuringInput (const Sink& toOutput)
    {
        const auto staged = gainForDecibels (report.stagingGainDb);

        if (levelling().inputLufs.has_value())
        {
            throughProcessor (
                staged, [&] (auto& block)
                {
                    if (inputHops != nullptr)
                        inputHops->add (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples()); },
                toOutput);
            return;
        }

        LoudnessMeter before (report.channels, report.sampleRate);
        throughProcessor (
            staged, [&] (auto& block)
            { before.add (block, block.getNumSamples()); },
            toOutput);
        report.before = before.read();
    }

    /** A lossless file holds what the writer stored, which it measures as it goes; a lossy one
        is decoded and measured again, as a listener gets it. */
    bool measuresByDecoding() const { return job.outputEncoding.sampleFormat == SampleFormat::lossy; }

    /** A writer of the output, measuring what it stores where that is what a reader gets. */
    struct MeasuredWriter
    {
        std::unique_ptr<AudioFileWriter> writer;
        std::unique_ptr<LoudnessMeter> meter;
    };

    MeasuredWriter newWriter() const
    {
        MeasuredWriter made { std::make_unique<AudioFileWriter> (job.output, job.outputEncoding, report.sampleRate, report.channels, job.outputName, ditherSeed, job.makeFolder, job.lossyQuality), nullptr };

        if (! measuresByDecoding())
        {
            made.meter = std::make_unique<LoudnessMeter> (report.channels, report.sampleRate);
            made.writer->measureWith (*made.meter);
        }

        return made;
    }

    /** Completes the file and measures it as a listener gets it. */
    void completeAndMeasure (MeasuredWriter& output)
    {
        output.writer->complete();
        report.after = output.meter != nullptr ? output.meter->read() : measure (*output.writer->openWritten());
        report.clippedSamples = output.writer->getClippedSamples();
        report.peakWrittenDb = decibelsOf (output.writer->getPeakWritten());
    }

    /** The passes each writing takes: the write, and the decoding of a lossy file. */
    int passesPerWrite() const { return measuresByDecoding() ? 2 : 1; }

    //==============================================================================
    LevellingReport levelToTarget (double targetLufs)
    {
        const auto ceiling = levelling().maxTruePeakDb;
        passesPlanned += passesPerWrite();

        // The stream sits beside the output, so the output's folder is made, or looked for, first.
        const auto folder = job.output.getParentDirectory();

        if (job.makeFolder)
            makeFolderChain (folder);
        else if (! folder.isDirectory())
            throw FileError ("output folder does not exist: " + folder.getFullPathName());

        FloatStream stream (job.output, report.channels, job.outputName);
        LoudnessMeter rendered (report.channels, report.sampleRate);

        renderMeasuringInput ([&] (auto& block)
                              {
            stream.append (block, block.getNumSamples());
            rendered.add (block, block.getNumSamples());

            if (outputHops != nullptr)
                outputHops->add (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples()); });

        const auto processed = rendered.read();
        holdTheRoom();

        if (! std::isfinite (processed.integratedLufs))
            report.notLevelled = "not levelled: " + nothingToMeasure;

        // The gain that reaches the target, and what the ceiling asks of it.
        auto gainDb = gainTowards (targetLufs, processed.integratedLufs);
        auto peakCeilingDb = ceiling;
        std::optional<double> limiterCeiling;
        auto stoppedAtCeiling = false;

        const auto fitUnderCeiling = [&]
        {
            limiterCeiling.reset();
            stoppedAtCeiling = false;

            if (processed.truePeakDb + gainDb <= peakCeilingDb)
                return;

            if (levelling().limiter)
            {
                limiterCeiling = peakCeilingDb;
            }
            else
            {
                gainDb = peakCeilingDb - processed.truePeakDb;
                stoppedAtCeiling = true;
            }
        };

        fitUnderCeiling();
        auto output = newWriter();
        writeFromStream (stream, *output.writer, gainDb, limiterCeiling);
        completeAndMeasure (output);

        // The limiter takes some loudness away, and a lossy codec moves the peaks: what was
        // written is what counts, and a pass from the same stream puts it right. Once the
        // limiter acts, a decibel of gain brings less than a decibel of loudness; how much less,
        // the passes so far tell.
        auto slope = 1.0;

        for (auto lastGainDb = gainDb, lastLoudness = report.after.integratedLufs; report.corrections < maxCorrections; lastGainDb = gainDb, lastLoudness = report.after.integratedLufs)
        {
            const auto missedLu = targetLufs - report.after.integratedLufs;
            const auto overDb = report.after.truePeakDb - peakCeilingDb;
            const auto missed = std::isfinite (report.after.integratedLufs) && ! stoppedAtCeiling && std::abs (missedLu) > correctAboveLu;

            if (! missed && overDb <= 0.0)
                break;

            if (missed)
                gainDb += missedLu / slope;

            if (overDb > 0.0)
                peakCeilingDb -= overDb + (job.outputEncoding.sampleFormat == SampleFormat::lossy ? codecMarginDb : 0.0);

            fitUnderCeiling();
            passesPlanned += passesPerWrite();
            output = newWriter();
            writeFromStream (stream, *output.writer, gainDb, limiterCeiling);
            completeAndMeasure (output);
            ++report.corrections;

            if (gainDb != lastGainDb && std::isfinite (report.after.integratedLufs))
                slope = juce::jlimit (0.25, 1.0, (report.after.integratedLufs - lastLoudness) / (gainDb - lastGainDb));
        }

        report.finalGainDb = gainDb;

        if (stoppedAtCeiling)
            report.belowTargetLu = targetLufs - report.after.integratedLufs;

        output.writer->commit (job.mayReplace);
        return report;
    }

    /** Without a target the processor's output is written as it comes. */
    LevellingReport renderAsItComes()
    {
        passesPlanned += passesPerWrite() - 1;
        auto output = newWriter();
        renderMeasuringInput ([&] (auto& block)
                              { output.writer->write (block, 0, block.getNumSamples()); });

        completeAndMeasure (output);
        output.writer->commit (job.mayReplace);
        return report;
    }

    bool ridesSpeech() const { return levelling().rider && levelling().targetLufs.has_value() && levelling().inputLufs.has_value(); }

    /** Plans the ride from the input's hops; the take is then staged from its loudness as
        ridden. Where there is no speech to ride, the take is staged as it is. */
    void planRide (const SpeechFrames& frames, double& stagedFrom)
    {
        speech = findSpeech (frames);
        ride = planSpeechRide (frames, speech);
        const auto ridden = riddenLoudness (frames, ride);
        report.rider = RiderReading {};

        if (ride.isEmpty() || ! std::isfinite (ridden) || ! std::isfinite (stagedFrom))
        {
            ride = {};
            return;
        }

        stagedFrom = ridden;
        report.rider->lowestDb = ride.lowestDb();
        report.rider->highestDb = ride.highestDb();

        for (const auto& stretch : speech.stretches)
            report.rider->speechSeconds += (double) (stretch.end - stretch.begin) * frames.hopSeconds (report.sampleRate);

        inputHops = std::make_unique<HopEnergies> (frames.hopFrames);
        outputHops = std::make_unique<HopEnergies> (frames.hopFrames);
    }

    /** Once the plug-in's output is known, the hold that keeps the room where the speech left it. */
    void holdTheRoom()
    {
        if (inputHops == nullptr || outputHops == nullptr)
            return;

        roomHold = planRoomHold (speech, ride.hopFrames(), inputHops->energies(), outputHops->energies());
        report.rider->deepestHoldDb = roomHold.lowestDb();
    }

    /** Measures the input for its staging gain, and plans the speech rider's ride on the same
        pass; the staging gain then brings the ridden take to the staging level. */
    void stage (double inputLufs)
    {
        ++passesPlanned;
        std::unique_ptr<SpeechAnalyser> analyser;

        // A take the meters cannot measure fails in them, with the error that names it.
        if (ridesSpeech() && GatedLoudness::canMeasure (report.channels, report.sampleRate))
            analyser = std::make_unique<SpeechAnalyser> (report.channels, report.sampleRate);

        report.before = measure (input(), analyser.get());
        auto stagedFrom = report.before.integratedLufs;

        if (analyser != nullptr)
            planRide (analyser->frames(), stagedFrom);

        report.stagingGainDb = gainTowards (inputLufs, stagedFrom);

        if (! std::isfinite (report.before.integratedLufs))
            report.notLevelled = "not staged: " + nothingToMeasure;
    }

    LevellingReport render()
    {
        report.channels = input().getNumChannels();
        report.sampleRate = input().getSampleRate();
        report.length = input().getLength();
        report.encoding = job.outputEncoding;
        report.targetLufs = levelling().targetLufs;
        report.ceilingDb = levelling().maxTruePeakDb;

        if (levelling().inputLufs.has_value())
            stage (*levelling().inputLufs);

        return levelling().targetLufs.has_value() ? levelToTarget (*levelling().targetLufs) : renderAsItComes();
    }
};

//==============================================================================
Leveller::Leveller (ProcessorSlot& processorSlot, int size)
    : slot (processorSlot)
    , blockSize (size)
{
}

LevellingReport Leveller::render (const LevellingJob& job, std::atomic<float>& progress, const std::atomic<bool>& cancelled)
{
    Run run { *this, job, progress, cancelled, {}, {}, {}, {}, {}, {} };
    return run.render();
}

juce::AudioBuffer<float> Leveller::render (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    BufferInput source (audio, sampleRate);
    std::atomic<float> progress { 0.0f };
    const std::atomic<bool> cancelled { false };
    LevellingJob job;
    job.input = &source;
    Run run { *this, job, progress, cancelled, {}, {}, {}, {}, {}, {} };
    run.report.channels = audio.getNumChannels();
    run.report.sampleRate = sampleRate;
    run.report.length = audio.getNumSamples();

    juce::AudioBuffer<float> output (audio.getNumChannels(), audio.getNumSamples());
    int written = 0;

    run.throughProcessor (
        1.0f, [] (auto&) {}, [&] (auto& block)
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                output.copyFrom (channel, written, block, channel, 0, block.getNumSamples());

            written += block.getNumSamples(); });

    return output;
}

//==============================================================================
BufferInput::BufferInput (const juce::AudioBuffer<float>& audio, double rate)
    : buffer (audio)
    , sampleRate (rate)
{
}

void BufferInput::read (juce::AudioBuffer<float>& destination, int count)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        destination.copyFrom (channel, 0, buffer, channel, position, count);

    position += count;
}
} // namespace levelling
