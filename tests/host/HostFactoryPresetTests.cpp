// The factory presets as hosts meet them: the VST3 preset files the build writes, loaded into the
// built VST3 bundle as a VST3 host loads a preset; the LV2 bundle's presets, applied as an LV2
// host applies one; and volmira-host --preset on them.

#include "DirectRender.h"
#include "GuiTestHelpers.h"
#include "HostTestHelpers.h"
#include "ToolRunner.h"
#include "presets/OVFactoryPresetTable.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace tool_testing;

namespace
{
const juce::File presetFolder (VOLMIRA_FACTORY_PRESET_DIR);

// Off every factory preset's values, so that a preset that reaches the plug-in shows in each.
const ParameterValues offEveryPreset { 7.0f, 9.0f, -12.5f, 6.0f };

ParameterValues valuesOf (const ov::factory::Preset& preset)
{
    return { preset.lookahead, preset.sensitivity, preset.inputGain, preset.outputVolume };
}

juce::File fileOf (const ov::factory::Preset& preset)
{
    return presetFolder.getChildFile (juce::String (preset.name) + ".vstpreset");
}

/** Loads a VST3 preset file's bytes into a hosted VST3 plug-in as a host does: JUCE's hosting
    hands them to the VST3 SDK's preset-file code. False when the plug-in refuses them or is no
    VST3 plug-in. */
bool loadVst3Preset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Load final : juce::ExtensionsVisitor
    {
        explicit Load (const juce::MemoryBlock& bytes)
            : file (bytes) {}

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }

        const juce::MemoryBlock& file;
        bool loaded = false;
    } load { file };

    plugin.getExtensions (load);
    return load.loaded;
}

void expectValues (const ParameterValues& values, const ParameterValues& expected)
{
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-4f) << parameterIds[i];
}
} // namespace

TEST (HostFactoryPresets, TheBuildWritesOneFileForEachPresetOfTheTable)
{
    juce::StringArray expected, written;

    for (const auto& preset : ov::factory::presets)
        expected.add (juce::String (preset.name) + ".vstpreset");

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        written.add (file.getFileName());

    expected.sort (false);
    written.sort (false);
    EXPECT_EQ (written, expected);
}

// JUCE's VST3 hosting reads the file with the VST3 SDK's preset-file code, refuses it unless it
// names the bundle's own processor class, and hands the component chunk to the component and
// then to its controller, as every VST3 host does.
TEST (HostFactoryPresets, EachFileLoadsIntoTheVst3BundleAsAHostLoadsAPreset)
{
    for (const auto& preset : ov::factory::presets)
    {
        SCOPED_TRACE (preset.name);
        auto plugin = loadBundle();
        ASSERT_NE (plugin, nullptr);
        setValues (*plugin, offEveryPreset);

        juce::MemoryBlock file;
        ASSERT_TRUE (fileOf (preset).loadFileAsData (file));
        ASSERT_TRUE (loadVst3Preset (*plugin, file));

        // What the plug-in now saves holds the preset's values, and so does every parameter.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto reloaded = loadBundle();
        ASSERT_NE (reloaded, nullptr);
        reloaded->setStateInformation (state.getData(), (int) state.getSize());
        expectValues (testing_support::valuesOf (*reloaded), valuesOf (preset));
        expectValues (testing_support::valuesOf (*plugin), valuesOf (preset));
    }
}

/** The passage of the direct renders through a hosted plug-in, from a fresh start and a quarter
    of a second of silence: JUCE's LV2 hosting makes a new instance of the plug-in as it prepares
    and restores its state into it, and the plug-in then glides from its defaults to the restored
    values in its first blocks, as it does in any host that restores a state after starting it. */
juce::AudioBuffer<float> renderPassage (juce::AudioPluginInstance& plugin)
{
    direct_render::prime (plugin, [&]
                          { host::prepareAndSettle (plugin, direct_render::sampleRate, direct_render::blockSize); });
    juce::AudioBuffer<float> silence (2, (int) direct_render::sampleRate / 4);
    silence.clear();
    processInBlocks (plugin, silence, direct_render::blockSize);
    auto audio = direct_render::passage();
    processInBlocks (plugin, audio, direct_render::blockSize);
    return audio;
}

bool agreeWithin (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::abs (a.getSample (channel, i) - b.getSample (channel, i)) > tolerance)
                return false;

    return true;
}

// JUCE's LV2 hosting offers a plug-in's LV2 presets as its programs and applies one with lilv's
// state restore, as Ardour does. The parameter values it shows are the plug-in's own, which it
// reports as it runs (values set through this hosting never reach the plug-in), and the sound
// moves with them. How the LV2 plug-in sounds at the preset's values is the DAW test's to prove.
TEST (HostFactoryPresets, TheLv2BundleOffersEachAsAPresetThatSetsItsValues)
{
    using direct_render::blockSize;
    using direct_render::sampleRate;
    auto atDefaults = loadBundle (sampleRate, blockSize, juce::File (VOLMIRA_LV2_BUNDLE));
    ASSERT_NE (atDefaults, nullptr);
    const auto defaultSound = renderPassage (*atDefaults);
    expectValues (testing_support::valuesOf (*atDefaults), { 10.0f, 5.0f, 0.0f, 0.0f });

    for (const auto& preset : ov::factory::presets)
    {
        SCOPED_TRACE (preset.name);
        auto lv2 = loadBundle (sampleRate, blockSize, juce::File (VOLMIRA_LV2_BUNDLE));
        ASSERT_NE (lv2, nullptr);

        juce::StringArray programs;

        for (int i = 0; i < lv2->getNumPrograms(); ++i)
            programs.add (lv2->getProgramName (i));

        const auto program = programs.indexOf (preset.name);
        ASSERT_GE (program, 0) << programs.joinIntoString (", ");
        lv2->setCurrentProgram (program);

        EXPECT_FALSE (agreeWithin (renderPassage (*lv2), defaultSound, 1.0e-3f));
        expectValues (testing_support::valuesOf (*lv2), valuesOf (preset));
    }
}

TEST (HostFactoryPresets, ToolRendersEachPresetAsItsValues)
{
    const guitest::TempFolder temp;
    const auto input = temp.folder.getChildFile ("take.wav");
    writeAudio (input, makeSignal (2, 48000, [] (int channel, int i)
                                   {
        const auto amplitude = 0.01f + 0.4f * (float) std::abs (std::sin (2.5 * i / 48000.0));
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (330.0 + 110.0 * channel) * i / 48000.0); }),
                48000.0);
    const auto plain = temp.folder.getChildFile ("plain.wav");
    ASSERT_EQ (runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), plain.getFullPathName() }).exitCode, 0);

    for (const auto& preset : ov::factory::presets)
    {
        SCOPED_TRACE (preset.name);
        const auto viaPreset = temp.folder.getChildFile ("preset.wav");
        const auto viaParams = temp.folder.getChildFile ("params.wav");
        const auto values = valuesOf (preset);
        juce::StringArray params { "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), viaParams.getFullPathName(), "--force" };

        for (size_t i = 0; i < values.size(); ++i)
            params.addArray ({ "--param", juce::String (parameterIds[i]) + "=" + juce::String (values[i]) });

        const auto run = runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), viaPreset.getFullPathName(), "--force", "--preset", fileOf (preset).getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_EQ (runTool (params).exitCode, 0);

        EXPECT_TRUE (sameSamples (readAudio (viaPreset)->samples, readAudio (viaParams)->samples));
        EXPECT_FALSE (sameSamples (readAudio (viaPreset)->samples, readAudio (plain)->samples));
    }
}

// A VST3 preset file from outside is judged before anything is rendered: it must be one, name
// Volmira's processor, and hold Volmira's state, by the rules of a ".preset" file.
TEST (HostFactoryPresets, ToolRefusesVst3PresetFilesThatDoNotHoldVolmirasState)
{
    const guitest::TempFolder temp;
    const auto input = temp.folder.getChildFile ("take.wav");
    writeAudio (input, makeSignal (2, 4800, [] (int, int i)
                                   { return 0.1f * (float) std::sin (0.05 * i); }),
                48000.0);

    juce::MemoryBlock good;
    ASSERT_TRUE (fileOf (ov::factory::presets[0]).loadFileAsData (good));
    const auto* bytes = static_cast<const char*> (good.getData());
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    const auto changed = [&good] (size_t offset, const juce::MemoryBlock& replacement)
    {
        auto copy = good;
        copy.copyFrom (replacement.getData(), (int) offset, replacement.getSize());
        return copy;
    };
    const auto text = [] (const char* value)
    { return juce::MemoryBlock (value, std::strlen (value)); };
    const auto int64 = [] (juce::int64 value)
    {
        const auto little = juce::ByteOrder::swapIfBigEndian (value);
        return juce::MemoryBlock (&little, sizeof (little));
    };
    // The component chunk's place and length in the list's one entry.
    const auto chunkOffsetAt = listOffset + 12, chunkSizeAt = listOffset + 20;

    juce::MemoryBlock truncated (good.getData(), listOffset + 6);
    juce::MemoryBlock stateOfAnotherKind = good;
    stateOfAnotherKind.copyFrom ("XXXX", 48, 4);

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        const char* reason;
    } cases[] = {
        { "byte.vstpreset", text ("V"), "not a VST3 preset file" },
        { "header.vstpreset", changed (0, text ("VST4")), "not a VST3 preset file" },
        { "truncated.vstpreset", truncated, "not a VST3 preset file" },
        { "list.vstpreset", changed (40, int64 (1'000'000)), "not a VST3 preset file" },
        { "other-class.vstpreset", changed (8, text ("0123456789ABCDEF0123456789ABCDEF")), "a preset of another plug-in" },
        { "beyond.vstpreset", changed (chunkOffsetAt, int64 (1 << 20)), "holds no component state" },
        { "negative.vstpreset", changed (chunkOffsetAt, int64 (-8)), "holds no component state" },
        { "too-long.vstpreset", changed (chunkSizeAt, int64 ((juce::int64) good.getSize())), "holds no component state" },
        { "not-a-blob.vstpreset", stateOfAnotherKind, "not Volmira's saved state" },
        { "xml.vstpreset", text (R"(<?xml version="1.0"?><Parameters><PARAM id="sensitivity" value="3"/></Parameters>)"), "not a VST3 preset file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto outputs = temp.folder.getChildFile ("out");
        const auto run = runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), "--out-dir", outputs.getFullPathName(), "--preset", file.getFullPathName() });
        expectOneLineError (run);
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_FALSE (outputs.exists());
    }

    // A file that passes every check but one of its values, which the plug-in would move.
    auto offSteps = good;
    const juce::String state (static_cast<const char*> (offSteps.getData()) + 56, (size_t) ((juce::int64) good.getSize() - 56));
    const auto at = state.indexOf ("value=\"5.0\"");
    ASSERT_GE (at, 0);
    offSteps.copyFrom ("5.3", 56 + at + 7, 3);
    const auto file = temp.folder.getChildFile ("off-steps.vstpreset");
    ASSERT_TRUE (file.replaceWithData (offSteps.getData(), offSteps.getSize()));
    const auto run = runTool ({ "render", VOLMIRA_VST3_BUNDLE, input.getFullPathName(), "--out-dir", temp.folder.getChildFile ("out").getFullPathName(), "--preset", file.getFullPathName() });
    expectOneLineError (run);
    EXPECT_TRUE (run.output.contains ("off its steps")) << run.output;
}
