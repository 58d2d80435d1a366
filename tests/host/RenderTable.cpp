// volmira_render_table BUNDLE OUTDIR: renders a table of settings, block sizes, channel layouts
// and automation through a built bundle, loaded as a DAW loads it, and writes each case's output
// as raw 32-bit floats (OUTDIR/NAME.f32) with the latency it reported when prepared
// (OUTDIR/NAME.latency).
// Two bundles render the same table bit for bit when their engines do the same arithmetic:
// scripts/compare-renders.sh runs it on both and compares the files.

#include "HostTestHelpers.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
using testing_support::ParameterValues;

constexpr ParameterValues defaults { 10.0f, 5.0f, 0.0f, 0.0f };

struct Automation
{
    int everyBlocks;
    std::vector<ParameterValues> values; // taken in turn, one every everyBlocks blocks
    bool toggleBypass; // bypassed in every other turn
};

struct Case
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    ParameterValues values;
    std::optional<Automation> automation;
};

/** Four seconds that meet every part of the engine: a quiet, speech-like passage with room
    noise, a loud passage with transients, a near-silence, and a low rumble that the side chain's
    high-pass filters out; each channel a little different, so that the link is heard. */
juce::AudioBuffer<float> passage (double sampleRate, int channels)
{
    const auto length = (int) (sampleRate * 4.0);
    juce::Random random (31);

    return testing_support::makeSignal (channels, length, [&] (int channel, int i)
                                        {
        const auto t = i / sampleRate;
        const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (180.0 + 40.0 * channel) * t);
        const auto syllables = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t);
        const auto noise = 0.004 * (random.nextDouble() - 0.5);

        if (t < 1.2)
            return (float) (0.02 * syllables * tone + noise);

        if (t < 2.4)
        {
            const auto click = std::fmod (t, 0.25) < 0.002 ? 0.9 : 0.0;
            return (float) (0.45 * tone + click * (channel % 2 == 0 ? 1.0 : -0.7) + noise);
        }

        if (t < 3.0)
            return (float) (1.0e-5 * tone);

        return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * t) + 0.005 * tone); });
}

std::vector<Case> table()
{
    const Automation knobs { 3, { { 5.0f, 1.0f, -6.0f, 3.0f }, { 7.5f, 10.0f, 0.0f, -12.0f }, { 10.0f, 4.0f, -18.0f, 12.0f }, { 6.0f, 8.0f, -3.0f, -24.0f } }, false };
    const Automation bypass { 7, { defaults, { 7.5f, 9.0f, -2.0f, 1.0f } }, true };

    return {
        { "demo-settings", 48000.0, 2, 512, defaults, std::nullopt },
        { "sensitivity-1", 48000.0, 2, 512, { 10.0f, 1.0f, 0.0f, 0.0f }, std::nullopt },
        { "sensitivity-5", 48000.0, 2, 512, { 10.0f, 5.0f, 0.0f, 0.0f }, std::nullopt },
        { "sensitivity-10", 48000.0, 2, 512, { 10.0f, 10.0f, 0.0f, 0.0f }, std::nullopt },
        { "input-gain", 48000.0, 2, 512, { 10.0f, 6.0f, -9.5f, 0.0f }, std::nullopt },
        { "lookahead-5", 48000.0, 2, 512, { 5.0f, 6.0f, 0.0f, 0.0f }, std::nullopt },
        { "lookahead-7.5", 44100.0, 2, 512, { 7.5f, 6.0f, 0.0f, 0.0f }, std::nullopt },
        { "output-volume", 48000.0, 2, 512, { 10.0f, 6.0f, 0.0f, 7.5f }, std::nullopt },
        { "output-volume-low", 96000.0, 2, 512, { 10.0f, 6.0f, 0.0f, -20.0f }, std::nullopt },
        { "block-1", 48000.0, 2, 1, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "block-7", 48000.0, 2, 7, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "block-512", 48000.0, 2, 512, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "block-4096", 48000.0, 2, 4096, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "mono", 48000.0, 1, 512, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "surround-5.1", 48000.0, 6, 512, { 8.0f, 7.0f, -3.0f, 2.0f }, std::nullopt },
        { "automation", 48000.0, 2, 512, defaults, knobs },
        { "automation-block-7", 44100.0, 2, 7, defaults, Automation { 150, knobs.values, false } },
        { "automation-bypass", 48000.0, 2, 256, defaults, bypass },
    };
}

/** Renders one case in blocks, automating between blocks as a host does; the latency it
    reported, or nothing when the bundle refused the case. */
std::optional<int> render (const juce::File& bundle, const Case& c, juce::AudioBuffer<float>& audio)
{
    auto plugin = testing_support::loadBundle (c.sampleRate, c.blockSize, bundle);

    if (plugin == nullptr || ! testing_support::setLayout (*plugin, juce::AudioChannelSet::canonicalChannelSet (c.channels)))
        return std::nullopt;

    // The first block of a hosted plug-in carries the values set before it, so the engine
    // starts from them after a prepare; one silent block, then a fresh prepare.
    testing_support::setValues (*plugin, c.values);
    host::prepareAndSettle (*plugin, c.sampleRate, c.blockSize);
    juce::AudioBuffer<float> silence (c.channels, c.blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    plugin->releaseResources();
    host::prepareAndSettle (*plugin, c.sampleRate, c.blockSize);

    auto* bypassParameter = plugin->getBypassParameter();
    // As prepared: a latency changed by automation reaches the host through its message loop,
    // whenever that runs.
    const auto latency = host::latencyReportedByComponent (*plugin).value_or (plugin->getLatencySamples());

    for (int start = 0, block = 0; start < audio.getNumSamples(); start += c.blockSize, ++block)
    {
        if (c.automation.has_value() && block % c.automation->everyBlocks == 0)
        {
            const auto turn = (size_t) (block / c.automation->everyBlocks);
            testing_support::setValues (*plugin, c.automation->values[turn % c.automation->values.size()]);

            if (c.automation->toggleBypass && bypassParameter != nullptr)
                bypassParameter->setValueNotifyingHost (turn % 2 == 1 ? 1.0f : 0.0f);
        }

        const auto count = std::min (c.blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), c.channels, start, count);
        plugin->processBlock (view, midi);
    }

    plugin->releaseResources();
    return latency;
}

bool write (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        out.write (audio.getReadPointer (channel), sizeof (float) * (size_t) audio.getNumSamples());

    out.flush();
    return ! out.getStatus().failed();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: volmira_render_table BUNDLE OUTDIR\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto outDir = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));

    if (! outDir.createDirectory())
    {
        std::cerr << "cannot make " << outDir.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& c : table())
    {
        auto audio = passage (c.sampleRate, c.channels);
        const auto latency = render (bundle, c, audio);

        if (! latency.has_value())
        {
            std::cerr << c.name << ": the bundle did not load or refused " << c.channels << " channels\n";
            return 1;
        }

        if (! write (outDir.getChildFile (juce::String (c.name) + ".f32"), audio)
            || ! outDir.getChildFile (juce::String (c.name) + ".latency").replaceWithText (juce::String (*latency) + "\n"))
        {
            std::cerr << c.name << ": cannot write into " << outDir.getFullPathName() << "\n";
            return 1;
        }

        std::cout << c.name << ": latency " << *latency << "\n";
    }

    return 0;
}
