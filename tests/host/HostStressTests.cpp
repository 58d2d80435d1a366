#include "HostTestHelpers.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;

namespace
{
// JUCE's VST3 client copies each block into buffers sized for the largest block the host
// announces, so a VST3 host never exceeds it; blocks larger than announced are the engine
// tests' business.
constexpr int announcedBlockSize = 8192;
constexpr int instances = 4;
constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 768000.0 };

const juce::AudioChannelSet layouts[] = { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1() };

constexpr float unityVolume = 2.0f / 3.0f; // 0 dB, normalised
const float loudestVolumeGain = std::pow (10.0f, 12.0f / 20.0f); // +12 dB

/** One instance's automation: whether it moves the output volume, and the look-ahead it
    asked for last. */
struct Automation
{
    bool movesVolume = false;
    float lookaheadMs = 10.0f;
};

int expectedLatency (float lookaheadMs, double rate)
{
    return juce::jlimit (1, 8191, (int) std::floor ((double) lookaheadMs * 0.001 * rate));
}

/** Sets every parameter to a random normalised value, often to one of its ends (the volume only
    where the automation moves it), and remembers the look-ahead in ms. */
void automate (juce::AudioPluginInstance& plugin, juce::Random& random, Automation& automation)
{
    auto pick = [&]
    { return random.nextInt (4) == 0 ? (float) random.nextInt (2) : random.nextFloat(); };
    const auto lookahead = pick();
    host::findParameter (plugin, "lookahead")->setValueNotifyingHost (lookahead);
    host::findParameter (plugin, "sensitivity")->setValueNotifyingHost (pick());
    host::findParameter (plugin, "inputGain")->setValueNotifyingHost (pick());
    host::findParameter (plugin, "outputVolume")->setValueNotifyingHost (automation.movesVolume ? pick() : unityVolume);
    automation.lookaheadMs = 5.0f + std::round (lookahead * 10.0f) / 2.0f; // the 0.5 ms step
}

int randomBlockSize (juce::Random& random)
{
    constexpr int primes[] = { 1, 2, 3, 7, 127, 509, 521, 4093, 8191 };

    switch (random.nextInt (3))
    {
        case 0:
            return primes[random.nextInt ((int) std::size (primes))];
        case 1:
            return 1 + random.nextInt (8192);
        default:
            return 1 + random.nextInt (512);
    }
}

/** Loud noise with full-scale spikes, as hostile as a finite input gets. */
void fillInput (juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, random.nextInt (50) == 0 ? (random.nextBool() ? 1.0f : -1.0f) : random.nextFloat() * 2.0f - 1.0f);
}

/** Runs one instance for a while at the current rate: random block sizes, automation of every
    parameter every block, bypass toggles. Returns the first fault found, or an empty string. */
juce::String processRandomly (juce::AudioPluginInstance& plugin, int channels, int blocks, juce::Random& random, Automation& automation)
{
    juce::AudioBuffer<float> block (channels, 8192);
    juce::MidiBuffer midi;
    auto bypassed = false;

    for (int b = 0; b < blocks; ++b)
    {
        automate (plugin, random, automation);

        if (random.nextInt (8) == 0)
        {
            bypassed = ! bypassed;
            plugin.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        }

        const auto size = randomBlockSize (random);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, 0, size);
        fillInput (view, random);
        plugin.processBlock (view, midi);

        // Before the volume stage the output stays under 1, and the dry audio of a bypass is
        // under 1 as well. Which of the recent volumes applies is up to JUCE's host side, which
        // also hands parameter changes to the plug-in's controller on the message thread.
        const auto bound = automation.movesVolume ? loudestVolumeGain * 1.0001f : 1.0f;

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < size; ++i)
                if (const auto x = view.getSample (channel, i); ! std::isfinite (x) || std::abs (x) > bound)
                    return "sample " + juce::String (i) + " of channel " + juce::String (channel) + " in a block of "
                           + juce::String (size) + " is " + juce::String (x) + ", bound " + juce::String (bound);
    }

    return {};
}
} // namespace

TEST (HostStress, FourInstancesSurviveEveryRateLayoutBlockSizeAndAutomation)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

    for (int i = 0; i < instances; ++i)
    {
        plugins.push_back (loadBundle());
        ASSERT_NE (plugins.back(), nullptr);
    }

    juce::Random random (2026);
    std::vector<Automation> automation (instances);
    automation[2].movesVolume = automation[3].movesVolume = true;

    for (const auto rate : rates)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        std::vector<int> channels;

        for (int i = 0; i < instances; ++i)
        {
            const auto& set = layouts[(size_t) random.nextInt ((int) std::size (layouts))];
            plugins[(size_t) i]->releaseResources();
            ASSERT_TRUE (setLayout (*plugins[(size_t) i], set)) << set.getDescription();
            channels.push_back (set.size());
            host::prepareAndSettle (*plugins[(size_t) i], rate, announcedBlockSize);
            EXPECT_EQ (plugins[(size_t) i]->getLatencySamples(), expectedLatency (automation[(size_t) i].lookaheadMs, rate))
                << "instance " << i << " after preparing";
        }

        // The four run side by side on their own audio threads, as on a DAW's, while this
        // thread serves the message loop that the latency reports travel on.
        std::vector<juce::String> faults (instances);
        std::atomic<int> running { instances };
        std::vector<std::thread> threads;

        for (int i = 0; i < instances; ++i)
        {
            threads.emplace_back ([&, i, seed = random.nextInt64()]
                                  {
                juce::Random own (seed);
                faults[(size_t) i] = processRandomly (*plugins[(size_t) i], channels[(size_t) i], 60, own, automation[(size_t) i]);
                --running; });
        }

        while (running > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        for (auto& thread : threads)
            thread.join();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        for (int i = 0; i < instances; ++i)
        {
            EXPECT_EQ (faults[(size_t) i], juce::String()) << "instance " << i;
            EXPECT_EQ (plugins[(size_t) i]->getLatencySamples(), expectedLatency (automation[(size_t) i].lookaheadMs, rate))
                << "instance " << i << " at " << automation[(size_t) i].lookaheadMs << " ms";
        }
    }
}
