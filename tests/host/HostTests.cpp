/*
 * Checks the built VST3 bundle from the host's side: loadBundle brings up an instance, parameters
 * and bypass are set through the hosting interface, and audio goes through in blocks to be
 * compared sample by sample. The order in the tests matters: the layout is set before
 * host::prepareAndSettle, and the latency is read after it, since the latency follows from the
 * sample rate and the look-ahead. One test compares the bundle with a separate program that runs
 * the plug-in code directly; others cover saved state, bypass, surround and allocations on the
 * audio thread.
 */
#include "DirectRender.h"
#include "HostTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;

namespace
{
const ParameterValues nonDefaults { 7.0f, 8.0f, -3.0f, 2.5f };

/** What volmira_direct_render made of its passage, and the latency it reported; its own
    process holds the plug-in's code, this one only the loaded bundle. */
struct DirectRender
{
    juce::AudioBuffer<float> audio;
    // Stays -1, with no samples in audio, when any step of renderDirectly fails, so the caller's
    // length check reports the failure before a sample is compared.
    int latency = -1;
};

// Runs the renderer as a child process that writes its samples to a temporary file and prints its
// latency to its output. A child that doesn't start, an exit code other than 0, other output or an
// unreadable file gives the default result.
DirectRender renderDirectly()
{
    const juce::TemporaryFile output;
    juce::ChildProcess process;
    DirectRender result;

    if (! process.start (juce::StringArray { VOLMIRA_DIRECT_RENDER, output.getFile().getFullPathName() }))
        return result;

    // Reading to the end of the child's output comes first: the exit code and the file only count
    // once the child has finished.
    const auto printed = process.readAllProcessOutput();
    juce::MemoryBlock data;

    if (process.getExitCode() != 0 || ! printed.startsWith ("latency ") || ! output.getFile().loadFileAsData (data))
        return result;

    // The file holds raw floats, the whole first channel followed by the whole second. A stereo
    // frame takes 8 bytes, so 80,000 bytes would be 10,000 frames, with the second channel
    // starting at float 10,000.
    const auto length = (int) (data.getSize() / (2 * sizeof (float)));
    result.audio.setSize (2, length);

    for (int channel = 0; channel < 2; ++channel)
        result.audio.copyFrom (channel, 0, static_cast<const float*> (data.getData()) + channel * length, length);

    result.latency = printed.fromFirstOccurrenceOf ("latency ", false, false).getIntValue();
    return result;
}
} // namespace

TEST (HostBundle, ShowsIdentityParametersAndLatency)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr) << VOLMIRA_VST3_BUNDLE;

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Volmira");
    EXPECT_EQ (description.manufacturerName, "Quillory");
    EXPECT_EQ (description.version, VOLMIRA_VERSION);
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    const juce::StringArray expectedNames { "Lookahead (ms)", "Sensitivity", "Input Gain (dB)", "Output Volume (dB)" };
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 5);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parameters[i]->getName (64), expectedNames[i]);

    // The fifth parameter is the bypass, which is why only four names are compared above.
    EXPECT_EQ (plugin->getBypassParameter(), parameters[4]);
    EXPECT_EQ (host::findParameter (*plugin, "sensitivity"), parameters[1]);
    EXPECT_EQ (parameters[1]->getText (parameters[1]->getDefaultValue(), 16), "5");

    // Both rates give the default look-ahead of 10 ms: 0.01 * 44100 = 441 and 0.01 * 48000 = 480
    // samples.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 } })
    {
        host::prepareAndSettle (*plugin, rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
        plugin->releaseResources();
    }

    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST (HostBundle, RendersExactlyLikeThePluginCodeRunDirectly)
{
    using namespace direct_render;
    auto plugin = loadBundle (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    setValues (*plugin, settings);
    prime (*plugin, [&]
           { host::prepareAndSettle (*plugin, sampleRate, blockSize); });

    auto hosted = passage();
    processInBlocks (*plugin, hosted, blockSize);

    const auto direct = renderDirectly();
    // Fatal on a mismatch, because the loop below indexes both buffers by the hosted length.
    ASSERT_EQ (direct.audio.getNumSamples(), hosted.getNumSamples());
    EXPECT_EQ (plugin->getLatencySamples(), direct.latency);
    // The fixed number catches a change that moves both sides alike, which the comparison between
    // them would let through.
    EXPECT_EQ (plugin->getLatencySamples(), 336);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
            ASSERT_EQ (hosted.getSample (channel, i), direct.audio.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

TEST (HostBundle, StateSavedByOneInstanceRestoresAnother)
{
    auto source = loadBundle();
    auto target = loadBundle();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    // Without this difference at the start, the final check would pass even if restoring the state
    // did nothing.
    ASSERT_NE (valuesOf (*target), nonDefaults);
    setValues (*source, nonDefaults);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    target->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (valuesOf (*source), nonDefaults);
    EXPECT_EQ (valuesOf (*target), nonDefaults);
}

namespace
{
/** Sets the host's bypass before the next block, as a DAW's bypass button does. */
void setBypass (juce::AudioPluginInstance& plugin, bool bypassed)
{
    plugin.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
}
} // namespace

TEST (HostBundle, BypassedAudioComesOutAtTheReportedLatency)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    setBypass (*plugin, true);
    host::prepareAndSettle (*plugin, 44100.0, 256);
    const auto latency = plugin->getLatencySamples();
    ASSERT_EQ (latency, 441);

    // The impulse comes long after the 10 ms fade into bypass.
    auto audio = makeSignal (2, 8192, [] (int, int i)
                             { return i == 3000 ? 0.8f : 0.0f; });
    processInBlocks (*plugin, audio, 256);

    // The only sound is the impulse, 441 samples late at index 3441 and at its exact level; any
    // other sample must be exactly zero.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (channel, i), i == 3000 + latency ? 0.8f : 0.0f) << "channel " << channel << ", sample " << i;
}

TEST (HostBundle, EveryChannelOfASurroundBusComesOutAtTheReportedLatency)
{
    // Each channel's impulse at a time of its own, long after the 10 ms fade into bypass.
    const auto impulseAt = [] (int channel)
    { return 3000 + 200 * channel; };

    for (const auto bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        auto plugin = loadBundle();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (setLayout (*plugin, juce::AudioChannelSet::create5point1()));
        setBypass (*plugin, bypassed);
        host::prepareAndSettle (*plugin, 44100.0, 256);
        const auto latency = plugin->getLatencySamples();
        ASSERT_EQ (latency, 441);

        // The times set the channels apart, so a swapped or mixed channel shows up. Channel 2, for
        // example, has its impulse at 3400 and must give it back at 3841.
        auto audio = makeSignal (6, 8192, [&] (int channel, int i)
                                 { return i == impulseAt (channel) ? 0.5f : 0.0f; });
        processInBlocks (*plugin, audio, 256);

        for (int channel = 0; channel < 6; ++channel)
        {
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // The first two channels are compressed, the others only delayed (at 0 dB).
                if (i != impulseAt (channel) + latency)
                    ASSERT_EQ (audio.getSample (channel, i), 0.0f) << "channel " << channel << ", sample " << i;
                else if (channel < 2 && ! bypassed)
                    EXPECT_GT (audio.getSample (channel, i), 0.0f) << "channel " << channel;
                else
                    EXPECT_EQ (audio.getSample (channel, i), 0.5f) << "channel " << channel;
            }
        }
    }
}

// Plays a low tone while switching bypass in mid-stream, then looks for the largest step between
// neighbouring samples. A switch without a fade would show up as a step far above the tone's own
// slope.
TEST (HostBundle, TogglingBypassNeverJumps)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    host::findParameter (*plugin, "outputVolume")->setValueNotifyingHost (0.0f); // -24 dB
    host::prepareAndSettle (*plugin, 44100.0, 256);

    // Processed and dry audio differ by about 0.47 in this low tone: switching at once would click.
    constexpr double frequency = 50.0;
    auto audio = makeSignal (2, 44100 * 2, [] (int, int i)
                             { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0); });
    juce::MidiBuffer midi;
    int toggles = 0;

    for (int start = 0, block = 0; start < audio.getNumSamples(); start += 256, ++block)
    {
        // Toggles at blocks 22, 45, 68 and so on, which makes 15 toggles in the 345 blocks of two
        // seconds. They lie 23 * 256 = 5888 samples apart, about 133 ms, so a 10 ms fade is over
        // before the next one starts.
        if (block % 23 == 22)
        {
            setBypass (*plugin, ++toggles % 2 == 1);
        }

        // The last block is shorter: 88,200 samples leave 136 after 344 full blocks.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (256, audio.getNumSamples() - start));
        plugin->processBlock (view, midi);
    }

    auto largestStep = 0.0f;

    for (int i = 1; i < audio.getNumSamples(); ++i)
        largestStep = std::max (largestStep, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));

    // The steepest step of the undisturbed tone, 0.5 * 2 * pi * 50 / 44100, or about 0.0036. With
    // the margin the limit is about 0.0136.
    const auto toneSlope = 0.5f * juce::MathConstants<float>::twoPi * (float) frequency / 44100.0f;
    EXPECT_GT (toggles, 10);
    EXPECT_LT (largestStep, toneSlope + 0.01f);
}

TEST (HostBundle, ALookaheadChangeAllocatesNothingOnTheAudioThread)
{
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    host::prepareAndSettle (*plugin, 48000.0, 512);
    auto audio = makeSignal (2, 512, [] (int, int i)
                             { return 0.1f * (float) std::sin (i * 0.05); });
    juce::MidiBuffer midi;

    // The audio thread here is not the message thread, as in a DAW.
    auto allocationsWhileProcessing = [&] (int blocks)
    {
        int allocations = -1;
        std::thread audioThread ([&]
                                 {
            AllocationCounter counter;

            for (int i = 0; i < blocks; ++i)
                plugin->processBlock (audio, midi);

            // The count is taken while the thread still runs, and the join below makes it visible
            // to the caller.
            allocations = counter.count(); });
        audioThread.join();
        return allocations;
    };

    // JUCE's host side allocates a little per block itself, so a look-ahead change is measured
    // against a change of another parameter, which takes the same way through the host.
    auto allocationsAfterSetting = [&] (const char* id, float realValue)
    {
        // Gives messages left from the previous step time to be handled, so that they don't fall
        // into this measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        auto* parameter = host::findParameter (*plugin, id);
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (realValue)));
        return allocationsWhileProcessing (4);
    };

    // An unmeasured first run, so that what is allocated only the first time blocks are processed
    // doesn't upset the first comparison.
    allocationsWhileProcessing (4);

    // Each value differs from the one before it. The look-ahead goes from its default of 10 ms to
    // 5, 7.5 and back to 10, so there is a real change to measure in every round.
    for (const auto& [lookaheadMs, sensitivity] : { std::pair { 5.0f, 7.0f }, std::pair { 7.5f, 2.0f }, std::pair { 10.0f, 9.0f } })
    {
        SCOPED_TRACE (lookaheadMs);
        const auto forSensitivity = allocationsAfterSetting ("sensitivity", sensitivity);
        EXPECT_GT (forSensitivity, 0) << "the counter misses the host's own allocations";
        EXPECT_EQ (allocationsAfterSetting ("lookahead", lookaheadMs), forSensitivity);

        // The host still learns the new latency, from the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // At 48 samples per millisecond, 7.5 ms must be reported as 360 samples.
        EXPECT_EQ (plugin->getLatencySamples(), (int) (lookaheadMs * 48.0f));
    }
}
