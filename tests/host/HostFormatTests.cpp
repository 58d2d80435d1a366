#include "DirectRender.h"
#include "HostTestHelpers.h"
#include "ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

using namespace testing_support;

namespace
{
const juce::File lv2Bundle (VOLMIRA_LV2_BUNDLE);

/** The plug-in as VST3 and as LV2, each loaded through JUCE's hosting for that format. */
struct BothFormats
{
    std::unique_ptr<juce::AudioPluginInstance> vst3, lv2;

    explicit BothFormats (double sampleRate = 44100.0, int blockSize = 512)
        : vst3 (loadBundle (sampleRate, blockSize)), lv2 (loadBundle (sampleRate, blockSize, lv2Bundle))
    {
    }

    bool loaded() const { return vst3 != nullptr && lv2 != nullptr; }
};

/** A parameter's real value at a normalised position, read from its value text. */
float realValueAt (juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 32).getFloatValue();
}

/** Prepares as direct_render::prime does and renders its passage at the default settings:
    parameter values set through JUCE 7.0.5's LV2 hosting never reach the plug-in (the DAW test
    runs both formats at other settings). LV2 plug-ins tell the host their latency only once they
    have run. */
juce::AudioBuffer<float> renderPassage (juce::AudioPluginInstance& plugin)
{
    using namespace direct_render;
    prime (plugin, [&]
           { host::prepareAndSettle (plugin, sampleRate, blockSize); });

    auto audio = passage();
    processInBlocks (plugin, audio, blockSize);
    return audio;
}
} // namespace

TEST (HostFormats, Lv2ShowsTheSameIdentityAndParametersAsVst3)
{
    BothFormats plugins;
    ASSERT_TRUE (plugins.loaded()) << VOLMIRA_LV2_BUNDLE;

    const auto vst3 = plugins.vst3->getPluginDescription();
    const auto lv2 = plugins.lv2->getPluginDescription();
    EXPECT_EQ (lv2.pluginFormatName, "LV2");
    EXPECT_EQ (lv2.name, vst3.name);
    EXPECT_EQ (lv2.manufacturerName, vst3.manufacturerName);
    EXPECT_EQ (lv2.isInstrument, vst3.isInstrument);
    EXPECT_EQ (lv2.numInputChannels, vst3.numInputChannels);
    EXPECT_EQ (lv2.numOutputChannels, vst3.numOutputChannels);

    for (const auto* id : parameterIds)
    {
        auto* inVst3 = host::findParameter (*plugins.vst3, id);
        auto* inLv2 = host::findParameter (*plugins.lv2, id);
        ASSERT_NE (inLv2, nullptr) << id;
        EXPECT_EQ (inLv2->getName (64), inVst3->getName (64)) << id;

        for (const auto normalised : { 0.0f, inVst3->getDefaultValue(), 1.0f })
            EXPECT_FLOAT_EQ (realValueAt (*inLv2, normalised), realValueAt (*inVst3, normalised)) << id << " at " << normalised;
    }
}

TEST (HostFormats, Lv2SoundsLikeVst3AndReportsTheSameLatency)
{
    BothFormats plugins (direct_render::sampleRate, direct_render::blockSize);
    ASSERT_TRUE (plugins.loaded());

    const auto fromVst3 = renderPassage (*plugins.vst3);
    const auto fromLv2 = renderPassage (*plugins.lv2);

    EXPECT_EQ (plugins.lv2->getLatencySamples(), plugins.vst3->getLatencySamples());
    EXPECT_EQ (plugins.vst3->getLatencySamples(), 480);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < fromVst3.getNumSamples(); ++i)
            ASSERT_NEAR (fromLv2.getSample (channel, i), fromVst3.getSample (channel, i), 1.0e-6f) << "channel " << channel << ", sample " << i;
}

namespace
{
std::optional<std::string> variable (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
}

void setVariable (const char* name, const std::optional<std::string>& value)
{
    if (value.has_value())
        ::setenv (name, value->c_str(), 1);
    else
        ::unsetenv (name);
}

// What a variable can hold before a scope changes it: nothing at all, nothing, or a value.
const std::optional<std::string> variableStates[] = { std::nullopt, std::string(), std::string ("/home/someone else") };

std::string describe (const std::optional<std::string>& value)
{
    return value.has_value() ? "\"" + *value + "\"" : std::string ("unset");
}
} // namespace

TEST (HostFormats, ScopedVariableIsPutBackExactlyEvenWhenTheScopeThrows)
{
    constexpr auto name = "VOLMIRA_TEST_SCOPED_VARIABLE";

    for (const auto& before : variableStates)
    {
        SCOPED_TRACE (describe (before));
        setVariable (name, before);

        try
        {
            const host::ScopedEnvironmentVariable scoped (name, "inside");
            EXPECT_EQ (variable (name), std::optional<std::string> ("inside"));
            throw std::runtime_error ("leaving the scope early");
        }
        catch (const std::runtime_error&)
        {
        }

        EXPECT_EQ (variable (name), before);
    }

    ::unsetenv (name);
}

// Loading an LV2 bundle keeps the user's own LV2 folder out by pointing HOME elsewhere while JUCE's
// LV2 hosting starts; afterwards HOME is exactly what it was, a variable that was not set included.
TEST (HostFormats, LoadingAnLv2BundleLeavesHomeAsItWas)
{
    const auto realHome = variable ("HOME");

    for (const auto& home : variableStates)
    {
        SCOPED_TRACE ("HOME " + describe (home));
        setVariable ("HOME", home);
        juce::String error;
        const auto plugin = host::loadBundle (lv2Bundle, 44100.0, 512, error);
        const auto homeAfter = variable ("HOME");
        setVariable ("HOME", realHome);

        EXPECT_NE (plugin, nullptr) << error;
        EXPECT_EQ (homeAfter, home);
    }
}
