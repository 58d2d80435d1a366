#include "Renderer.h"

#include "HostedPlugin.h"

#include <cstring>

namespace host
{
void callOnMessageThread (const std::function<void()>& fn)
{
    auto* messageManager = juce::MessageManager::getInstance();

    if (messageManager->isThisTheMessageThread())
    {
        fn();
        return;
    }

    struct Call
    {
        const std::function<void()>& fn;
        std::exception_ptr error;
    };

    Call call { fn, nullptr };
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
    plugin = volmira::loadBundle (bundle, 44100.0, blockSize, error);

    if (plugin == nullptr)
        throw FileError (error);

    if (settings.presetState.has_value())
        plugin->setStateInformation (settings.presetState->getData(), (int) settings.presetState->getSize());

    for (const auto& [id, value] : settings.parameters)
    {
        auto* parameter = volmira::findParameter (*plugin, id);

        if (parameter == nullptr)
            throw FileError ("the plug-in has no parameter \"" + id + "\"");

        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }
}

Renderer::~Renderer()
{
    callOnMessageThread ([this]
                         { plugin.reset(); });
}

void Renderer::prepareFor (RenderReport& report)
{
    callOnMessageThread ([&]
                         {
        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (report.channels);
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (report.channels);

        if (! plugin->setBusesLayout (layout))
            throw FileError ("the plug-in does not accept " + juce::String (report.channels) + " channels");

        volmira::prepareAndSettle (*plugin, report.sampleRate, blockSize);
        report.latency = plugin->getLatencySamples(); });
}

void Renderer::release()
{
    callOnMessageThread ([this]
                         { plugin->releaseResources(); });
}

RenderReport Renderer::render (const RenderJob& job, std::atomic<float>& progress, const std::atomic<bool>& cancelled)
{
    auto& input = *job.input;
    RenderReport report { (int) input.numChannels, input.sampleRate, input.lengthInSamples, 0, {}, {} };
    AtomicAudioFileWriter writer (job.output, job.outputFormat, report.sampleRate, report.channels, job.outputName);
    LoudnessMeter before (report.channels, report.sampleRate), after (report.channels, report.sampleRate);

    stream (
        input, job.inputName, report, [&] (const auto& block)
        { before.add (block, block.getNumSamples()); },
        [&] (const auto& block)
        {
            writer.write (block, 0, block.getNumSamples());
            after.add (block, block.getNumSamples());
        },
        progress,
        cancelled);

    writer.commit (job.mayReplace);
    report.before = before.read();
    report.after = after.read();
    return report;
}

juce::AudioBuffer<float> Renderer::render (const juce::AudioBuffer<float>& input, double sampleRate)
{
    BufferReader reader (input, sampleRate);
    RenderReport report { input.getNumChannels(), sampleRate, input.getNumSamples(), 0, {}, {} };
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    int written = 0;
    std::atomic<float> progress { 0.0f };
    const std::atomic<bool> neverCancelled { false };

    stream (
        reader, "audio in memory", report, [] (const auto&) {}, [&] (const auto& block)
        {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            output.copyFrom (channel, written, block, channel, 0, block.getNumSamples());

        written += block.getNumSamples(); },
        progress,
        neverCancelled);

    return output;
}

void Renderer::stream (juce::AudioFormatReader& input, const juce::String& inputName, RenderReport& report, const Sink& toInput, const Sink& toOutput, std::atomic<float>& progress, const std::atomic<bool>& cancelled)
{
    prepareFor (report);

    try
    {
        // The input, then as much silence as the latency, goes through the plug-in; the first
        // latency samples that come out are dropped.
        const auto paddedLength = report.length + report.latency;
        juce::AudioBuffer<float> block (report.channels, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 start = 0; start < paddedLength; start += blockSize)
        {
            if (cancelled.load())
                throw FileError ("stopped before " + inputName + " was rendered; its output was not written");

            const auto count = (int) std::min ((juce::int64) blockSize, paddedLength - start);
            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, report.length - start);
            block.setSize (report.channels, count, false, false, true);
            block.clear();

            if (fromInput > 0)
            {
                readBlock (input, block, start, fromInput, inputName);
                toInput (juce::AudioBuffer<float> (block.getArrayOfWritePointers(), report.channels, 0, fromInput));
            }

            plugin->processBlock (block, midi);

            const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) report.latency - start);

            if (skip < count)
                toOutput (juce::AudioBuffer<float> (block.getArrayOfWritePointers(), report.channels, skip, count - skip));

            progress.store ((float) ((double) (start + count) / (double) paddedLength));
        }
    }
    catch (...)
    {
        release();
        throw;
    }

    release();
}

BufferReader::BufferReader (const juce::AudioBuffer<float>& audio, double rate)
    : juce::AudioFormatReader (nullptr, "audio in memory")
    , buffer (audio)
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    lengthInSamples = audio.getNumSamples();
    numChannels = (unsigned int) audio.getNumChannels();
}

bool BufferReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples)
{
    for (int channel = 0; channel < std::min (numDestChannels, buffer.getNumChannels()); ++channel)
        if (destSamples[channel] != nullptr)
            std::memcpy (destSamples[channel] + startOffsetInDestBuffer, buffer.getReadPointer (channel, (int) startSampleInFile), sizeof (float) * (size_t) numSamples);

    return true;
}
} // namespace host
