/*
 * Loads the built VST3 bundle as a host would and checks what comes through it: identity,
 * parameters, latency, saved state, bypass and the audio itself. The render test also runs its
 * passage through a VolmiraProcessor used directly in this program and demands equal samples from
 * both. The tests share a seeded input passage and a table of settings, and each loads fresh
 * instances, so no state carries over between them.
 */
#include "HostedPlugin.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The first half is quiet (amplitude 0.02) and the second loud (0.4), so level-dependent
// processing has a step to react to. The second channel runs at twice the frequency, and the fixed
// seed repeats the same noise, at most 0.005 either way, on each call.
juce::AudioBuffer<float> testPassage (int length)
{
    juce::Random random (7);
    return makeSignal (2, length, [&] (int channel, int i)
    {
        const auto amplitude = i < length / 2 ? 0.02f : 0.4f;
        return amplitude * (float) std::sin (0.013 * i * (channel + 1)) + 0.01f * (random.nextFloat() - 0.5f);
    });
}

// Real values, not normalised ones. Each has to differ from its parameter's default, which the
// state test checks.
const std::pair<const char*, float> nonDefaultSettings[] = {
    { "lookahead", 7.0f }, { "sensitivity", 8.0f }, { "inputGain", -3.0f }, { "outputVolume", 2.5f }
};
} // namespace

TEST (HostBundle, ShowsIdentityParametersAndLatency)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr) << VOLMIRA_VST3_BUNDLE;

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Volmira");
    EXPECT_EQ (description.manufacturerName, "Quillory");
    EXPECT_EQ (description.version, "1.9.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    const juce::StringArray expectedNames { "Lookahead (ms)", "Sensitivity", "Input Gain (dB)", "Output Volume (dB)" };
    const auto& parameters = plugin->getParameters();
    // The fifth is the bypass parameter, listed after the processor's own four.
    ASSERT_EQ (parameters.size(), 5);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parameters[i]->getName (64), expectedNames[i]);

    EXPECT_EQ (plugin->getBypassParameter(), parameters[4]);
    EXPECT_EQ (volmira::findParameter (*plugin, "sensitivity"), parameters[1]);
    EXPECT_EQ (parameters[1]->getText (parameters[1]->getDefaultValue(), 16), "5");

    // At the default settings the latency is 10 ms, so the sample count has to follow the rate:
    // 0.010 x 44100 = 441.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 } })
    {
        volmira::prepareAndSettle (*plugin, rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
        plugin->releaseResources();
    }

    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST (HostBundle, RendersExactlyLikeTheProcessorUsedDirectly)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto plugin = loadBundle (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    VolmiraProcessor direct;

    for (const auto& [id, value] : nonDefaultSettings)
    {
        setParameter (direct.apvts, id, value);
        // The normalised value is read back from the direct processor, so both sides are given the
        // very same float instead of two separate conversions.
        volmira::findParameter (*plugin, id)->setValueNotifyingHost (direct.apvts.getParameter (id)->getValue());
    }

    // The hosted plug-in receives parameter changes with its next block, and preparing starts
    // the engine from the values its last block saw: both get one silent block, then a fresh start.
    auto prime = [&] (juce::AudioProcessor& processor, auto&& prepare)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        prepare();
        processInBlocks (processor, silence, blockSize);
        processor.releaseResources();
        prepare();
    };

    prime (*plugin, [&] { volmira::prepareAndSettle (*plugin, rate, blockSize); });
    prime (direct, [&] { direct.prepareToPlay (rate, blockSize); });

    const auto input = testPassage ((int) rate * 2);
    auto hosted = input;
    auto reference = input;
    processInBlocks (*plugin, hosted, blockSize);
    processInBlocks (direct, reference, blockSize);

    EXPECT_EQ (plugin->getLatencySamples(), direct.getLatencySamples());
    // 7 ms of look-ahead at 48 samples per ms, which also shows that the setting arrived.
    EXPECT_EQ (plugin->getLatencySamples(), 336);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (hosted.getSample (channel, i), reference.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

TEST (HostBundle, StateSavedByOneInstanceRestoresAnother)
{
    auto source = loadBundle();
    auto target = loadBundle();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (const auto& [id, value] : nonDefaultSettings)
    {
        auto* parameter = volmira::findParameter (*source, id);
        // The value goes in as text, so the hosted parameter does its own conversion to the 0 to 1
        // range.
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
    }

    juce::MemoryBlock state;
    source->getStateInformation (state);
    target->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, value] : nonDefaultSettings)
    {
        auto* restored = volmira::findParameter (*target, id);
        EXPECT_EQ (restored->getValue(), volmira::findParameter (*source, id)->getValue()) << id;
        // Without this check the test would also pass if neither setting nor restoring had worked,
        // as both instances would then show defaults.
        EXPECT_NE (restored->getValue(), restored->getDefaultValue()) << id;
    }
}

TEST (HostBundle, BypassPassesAudioThroughWithoutDelay)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    volmira::prepareAndSettle (*plugin, 44100.0, 256);

    const auto input = testPassage (44100);
    auto output = input;
    processInBlocks (*plugin, output, 256);

    // The latency is still reported as 10 ms although bypassed audio comes out undelayed.
    EXPECT_EQ (plugin->getLatencySamples(), 441);

    // The first block may still carry the bypass change; from then on audio passes untouched.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 256; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << i;
}
