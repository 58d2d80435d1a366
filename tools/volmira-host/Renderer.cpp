/*
 * Runs audio through one hosted plug-in block by block and works out the fixed gains before and
 * after it that bring the audio to the loudness asked for. Constructing a Renderer loads the
 * plug-in and applies the preset, then the single parameters. A levelled render goes over the same
 * input up to three times: to measure it, to measure what the plug-in makes of it, and to write
 * the result. The passes through the plug-in share stream, which prepares the plug-in, rewinds the
 * input, removes the latency and releases the plug-in again. The report carries data between the
 * steps: its channels, rate and length must be set before stream runs, and its latency is filled
 * in there.
 */
#include "Renderer.h"

#include "CommandLine.h"
#include "HostedPlugin.h"

#include <cmath>

namespace host
{
namespace
{
    double readNumber (const juce::String& text)
    {
        // getDoubleValue reads the leading number and ignores what follows, so a unit after it
        // does no harm: "-18.0 dB" gives -18. Text that starts with no number gives 0.
        return text.trim().getDoubleValue();
    }

    /** The value the plug-in itself makes of a real value: VST3 shows a host no steps, but the
        plug-in keeps every value within its range and on its steps, and its text shows which. */
    double legalValueNearest (juce::AudioProcessorParameter& parameter, float value)
    {
        // The value goes to text, to the normalised 0 to 1 position, back to text and then to a
        // number. If the steps were 0.5 wide, 3.2 might come back as 3.0, and that difference is
        // what problemWithValue looks for.
        return readNumber (parameter.getText (parameter.getValueForText (juce::String (value)), 64));
    }

    juce::String describeRange (juce::AudioProcessorParameter& parameter)
    {
        // 0 and 1 are the ends of the normalised range, so their texts are the lowest and highest
        // values in the plug-in's own units.
        return parameter.getText (0.0f, 64).trim() + " to " + parameter.getText (1.0f, 64).trim();
    }

    /** Why the value is not one the parameter takes, or nothing when it is. */
    std::optional<juce::String> problemWithValue (juce::AudioProcessorParameter& parameter, const juce::String& id, float value)
    {
        // Anything else would be moved to a legal value silently.
        if (const auto legal = legalValueNearest (parameter, value); std::abs (legal - value) > 1.0e-4)
            return juce::String (value) + " is not a value of " + id + ", which takes " + describeRange (parameter)
                   + " (the nearest it takes is " + juce::String (legal) + ")";

        // A difference of up to 0.0001 counts as none, since rounding alone makes one: 0.1 held as
        // a float is about 0.0000000015 away from 0.1 as a double.
        return std::nullopt;
    }

    /** Refuses a preset row that the plug-in would take as something other than it says: the
        plug-in itself reads an unknown ID as nothing and a value that is not plainly a number as
        what its first digits say, or keeps the current value. */
    void checkPresetRow (juce::AudioPluginInstance& plugin, const PresetRow& row, const juce::String& presetName)
    {
        // refuse always throws, so the code after each check may dereference what was just
        // checked.
        const auto refuse = [&] (const juce::String& reason)
        { throw FileError ("cannot use preset " + presetName + ": row " + juce::String (row.number) + " (" + row.text + ") " + reason); };

        if (! row.id.has_value())
            refuse ("has no id");

        auto* parameter = findParameterByPluginId (plugin, *row.id);

        if (parameter == nullptr)
            refuse ("names no parameter of the plug-in: \"" + *row.id + "\"");

        if (! row.value.has_value())
            refuse ("has no value");

        const auto number = parseFiniteFloat (row.value->trim());

        if (! number.has_value())
            refuse ("has a value that is not a finite number: \"" + *row.value + "\"");

        if (const auto problem = problemWithValue (*parameter, *row.id, *number))
            refuse ("has a value out of range or off its steps: " + *problem);
    }

    float gainForDecibels (double db)
    {
        // 20 dB gives 10 and -20 dB gives 0.1. 0 dB gives exactly 1, which lets the callers
        // compare with 1.0f and leave the samples untouched.
        return (float) std::pow (10.0, db / 20.0);
    }

    // Silence, or anything quieter than the gates let through, has no loudness to bring anywhere.
    double gainTowards (double targetLufs, double measuredLufs)
    {
        return std::isfinite (measuredLufs) ? targetLufs - measuredLufs : 0.0;
    }

    const juce::String nothingToMeasure { "nothing in it is louder than -70 LUFS, the gate below which loudness is not measured" };
} // namespace

// Runs fn on the message thread and returns once it has finished. An exception from fn reaches the
// caller as if fn had been called directly. From another thread this waits for the message loop,
// so that loop must be running.
void callOnMessageThread (const std::function<void()>& fn)
{
    auto* messageManager = juce::MessageManager::getInstance();

    if (messageManager->isThisTheMessageThread())
    {
        fn();
        return;
    }

    // Lives on the caller's stack, which is enough because the caller is blocked until the message
    // thread is done with it.
    struct Call
    {
        const std::function<void()>& fn;
        std::exception_ptr error;
    };

    Call call { fn, nullptr };
    // JUCE takes a plain function pointer here, so the lambda captures nothing and gets its data
    // through the void pointer. The exception is caught inside it, because it must not unwind
    // through the message loop, and is rethrown on the calling thread.
    messageManager->callFunctionOnMessageThread ([] (void* data) -> void*
                                                 {
        auto& c = *static_cast<Call*> (data);

        try
        {
            c.fn();
        }
        catch (...)
        {
            c.error = std::current_exception();
        }

        return nullptr; },
                                                 &call);

    if (call.error != nullptr)
        std::rethrow_exception (call.error);
}

Renderer::Renderer (const juce::File& bundle, const RenderSettings& settings)
    : blockSize (settings.blockSize)
{
    juce::String error;
    // 44100 Hz serves only for loading; prepareFor prepares the plug-in again at the rate of each
    // input.
    plugin = host::loadBundle (bundle, 44100.0, blockSize, error);

    if (plugin == nullptr)
        throw FileError (error);

    if (settings.preset.has_value())
    {
        // Every row is checked before the state is handed over, so a refused preset is never
        // partly applied.
        for (const auto& row : settings.preset->rows)
            checkPresetRow (*plugin, row, settings.presetName);

        plugin->setStateInformation (settings.preset->state.getData(), (int) settings.preset->state.getSize());
    }

    // Applied after the preset, so a single parameter overrides the value the preset gave it.
    for (const auto& [id, value] : settings.parameters)
    {
        auto* parameter = host::findParameter (*plugin, id);

        if (parameter == nullptr)
            throw FileError ("the plug-in has no parameter \"" + id + "\"");

        if (const auto problem = problemWithValue (*parameter, id, value))
            throw FileError ("--param " + id + "=" + juce::String (value) + ": " + *problem);

        // getValueForText gives the normalised value that setValueNotifyingHost expects, through
        // the same text conversion the check above used.
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }
}

Renderer::~Renderer()
{
    // Nothing may leave a destructor: what the plug-in throws as it goes is dropped, and one that
    // could not be released on the message thread is released here.
    try
    {
        callOnMessageThread ([this]
                             { plugin.reset(); });
    }
    catch (...)
    {
    }
}

void Renderer::prepareFor (RenderReport& report)
{
    callOnMessageThread ([&]
                         {
        // Starting from the current layout leaves any further buses as they are; only the main
        // input and output are changed, both to the channel count of the input.
        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (report.channels);
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (report.channels);

        if (! plugin->setBusesLayout (layout))
            throw FileError ("the plug-in does not accept " + juce::String (report.channels) + " channels");

        // The layout has to be settled before the plug-in is prepared, and the latency is read
        // only afterwards because it can depend on the sample rate.
        host::prepareAndSettle (*plugin, report.sampleRate, blockSize);
        report.latency = plugin->getLatencySamples(); });
}

void Renderer::release()
{
    callOnMessageThread ([this]
                         { plugin->releaseResources(); });
}

RenderReport Renderer::render (const RenderJob& job, std::atomic<float>& progress)
{
    auto& input = *job.input;
    const auto& levelling = job.levelling;
    RenderReport report;
    report.channels = input.getNumChannels();
    report.sampleRate = input.getSampleRate();
    report.length = input.getLength();
    report.encoding = job.outputEncoding;

    // Each pass over the input takes an equal share of the progress.
    const auto passes = 1 + (levelling.inputLufs.has_value() ? 1 : 0) + (levelling.targetLufs.has_value() ? 1 : 0);
    auto pass = 0;
    // pass is captured by reference, so each ++pass below moves the base. With three passes,
    // halfway through the second gives (1 + 0.5) / 3 = 0.5.
    const auto progressOfPass = [&] (float fraction)
    { progress.store (((float) pass + fraction) / (float) passes); };

    if (levelling.inputLufs.has_value())
    {
        report.before = measureLoudness (input);
        report.stagingGainDb = gainTowards (*levelling.inputLufs, report.before.integratedLufs);

        if (! std::isfinite (report.before.integratedLufs))
            report.notLevelled = "not staged: " + nothingToMeasure;
        ++pass;
    }

    const auto gainBefore = gainForDecibels (report.stagingGainDb);

    if (levelling.targetLufs.has_value())
    {
        // Measured with the same staging gain as the final pass but without a final gain. That
        // gain is constant and comes after the plug-in, so it shifts loudness and peak by its own
        // number of dB and needs no further measurement.
        const auto processed = measureOutput (input, report, gainBefore, progressOfPass);
        report.finalGainDb = gainTowards (*levelling.targetLufs, processed.integratedLufs);

        if (! std::isfinite (processed.integratedLufs))
            report.notLevelled = "not levelled: " + nothingToMeasure;

        // The ceiling wins over the target. With -20 LUFS and a true peak of -3 dB measured, a
        // target of -16 and a ceiling of -1, the gain wanted is 4 dB but the headroom is 2 dB; the
        // output ends at -18 LUFS, 2 LU below target. Negative headroom turns the output down.
        if (const auto headroomDb = levelling.maxTruePeakDb - processed.truePeakDb; report.finalGainDb > headroomDb)
        {
            report.finalGainDb = headroomDb;
            report.belowTargetLu = *levelling.targetLufs - (processed.integratedLufs + report.finalGainDb);
        }

        ++pass;
    }

    const auto gainAfter = gainForDecibels (report.finalGainDb);
    // One seed for every file: the same input gives the same output whoever renders it.
    constexpr juce::uint32 ditherSeed = 0x566c6d72;
    // Created only once the measuring passes are over, so a failure in one of them comes before
    // there is a writer.
    AudioFileWriter writer (job.output, job.outputEncoding, report.sampleRate, report.channels, job.outputName, ditherSeed, job.makeFolder);
    LoudnessMeter before (report.channels, report.sampleRate), after (report.channels, report.sampleRate);

    // A staged input has been measured already, in a pass of its own.
    const auto inputMeasured = levelling.inputLufs.has_value();
    const Sink measureInput = [&] (auto& block)
    {
        if (! inputMeasured)
            before.add (block, block.getNumSamples());
    };
    // The gain comes first, so both the file and the after reading get the levelled samples.
    const Sink writeOutput = [&] (auto& block)
    {
        if (gainAfter != 1.0f)
            block.applyGain (gainAfter);

        writer.write (block, 0, block.getNumSamples());
        after.add (block, block.getNumSamples());
    };

    stream (input, report, { gainBefore, measureInput, writeOutput, progressOfPass });
    // An exception from stream skips this, so only a complete render is committed.
    writer.commit (job.mayReplace);

    if (! inputMeasured)
        report.before = before.read();

    report.after = after.read();
    report.clippedSamples = writer.getClippedSamples();
    report.peakWrittenDb = decibelsOf (writer.getPeakWritten());
    return report;
}

LoudnessReading Renderer::measureOutput (AudioInput& input, RenderReport& report, float gainBefore, const std::function<void (float)>& progress)
{
    LoudnessMeter meter (report.channels, report.sampleRate);
    const Sink ignore = [] (auto&) {};
    const Sink measure = [&] (auto& block)
    { meter.add (block, block.getNumSamples()); };

    stream (input, report, { gainBefore, ignore, measure, progress });
    return meter.read();
}

// Plain processing without levelling: both gains are 1, and the local report only carries the
// format to stream. stream delivers exactly as many samples as the input has, so the output can be
// sized in advance.
juce::AudioBuffer<float> Renderer::render (const juce::AudioBuffer<float>& input, double sampleRate)
{
    BufferInput source (input, sampleRate);
    RenderReport report;
    report.channels = input.getNumChannels();
    report.sampleRate = sampleRate;
    report.length = input.getNumSamples();
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    int written = 0;

    const Sink ignore = [] (auto&) {};
    const Sink collect = [&] (auto& block)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            output.copyFrom (channel, written, block, channel, 0, block.getNumSamples());

        written += block.getNumSamples();
    };

    stream (source, report, { 1.0f, ignore, collect, [] (float) {} });
    return output;
}

// For 1000 samples, a latency of 100 and blocks of 512, the padded length is 1100 and the blocks
// hold 512, 512 and 76. They take 512, 488 and 0 samples from the input; the first drops 100 on
// the way out, so 412 + 512 + 76 = 1000 come out. An empty input with no latency runs no block at
// all.
void Renderer::stream (AudioInput& input, RenderReport& report, const Pass& pass)
{
    prepareFor (report);
    input.rewind();

    try
    {
        // The input, then as much silence as the latency, goes through the plug-in; the first
        // latency samples that come out are dropped.
        const auto paddedLength = report.length + report.latency;
        juce::AudioBuffer<float> block (report.channels, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 start = 0; start < paddedLength; start += blockSize)
        {
            const auto count = (int) std::min ((juce::int64) blockSize, paddedLength - start);
            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, report.length - start);
            // The last flag reuses the memory when the final block is shorter. Old samples may
            // remain in it, so the clear is what makes everything past the input silent.
            block.setSize (report.channels, count, false, false, true);
            block.clear();

            if (fromInput > 0)
            {
                input.read (block, fromInput);
                // A view of the block's own memory, not a copy, so the gain lands in what the
                // plug-in processes. toInput sees the samples before that gain.
                juce::AudioBuffer<float> read (block.getArrayOfWritePointers(), report.channels, 0, fromInput);
                pass.toInput (read);

                if (pass.gainBefore != 1.0f)
                    read.applyGain (pass.gainBefore);
            }

            plugin->processBlock (block, midi);

            // A latency longer than a block is dropped over several: with 1000 samples and blocks
            // of 512, the whole first block goes and then 488 of the second.
            const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) report.latency - start);

            if (skip < count)
            {
                juce::AudioBuffer<float> out (block.getArrayOfWritePointers(), report.channels, skip, count - skip);
                pass.toOutput (out);
            }

            pass.progress ((float) ((double) (start + count) / (double) paddedLength));
        }
    }
    catch (...)
    {
        // The plug-in is released on failure too, so that a later pass can prepare it afresh.
        release();
        throw;
    }

    release();
}

BufferInput::BufferInput (const juce::AudioBuffer<float>& audio, double rate)
    : buffer (audio)
    , sampleRate (rate)
{
}

void BufferInput::read (juce::AudioBuffer<float>& destination, int count)
{
    // Reads on from where the last call stopped. count must not go past the end of the buffer;
    // stream ensures this by limiting it to what is left.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        destination.copyFrom (channel, 0, buffer, channel, position, count);

    position += count;
}
} // namespace host
