#include "TestHelpers.h"
#include "presets/OVPresetLibrary.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;

namespace
{
/** Runs processBlock (or the bypassed form) back to back on a thread of its own, as a host's
    audio thread does, until it is destroyed. */
class AudioThread
{
public:
    explicit AudioThread (VolmiraProcessor& p)
        : processor (p), thread ([this]
                                 { run(); }) {}

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> bypassed { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sawBadSample { false };

private:
    void run()
    {
        juce::Random random (11);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        while (! stop)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            // Nothing can exceed the loudest volume: the clipper keeps the processed audio under 1.
            if (block.getMagnitude (0, block.getNumSamples()) > 3.99f || ! std::isfinite (block.getRMSLevel (0, 0, block.getNumSamples())))
                sawBadSample = true;

            ++blocks;
        }
    }

    VolmiraProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void pump (int milliseconds)
{
    testing_support::pumpMessages (milliseconds);
}
} // namespace

// Under ThreadSanitizer this is the check that the audio thread and the message thread share
// nothing but atomics; in every build it checks that neither disturbs the other.
TEST (EngineConcurrency, MessageThreadWorkWhileTheAudioThreadRuns)
{
    VolmiraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const juce::TemporaryFile presetFolder;
    ASSERT_TRUE (presetFolder.getFile().createDirectory());
    OVPresetLibrary presets (processor.apvts, presetFolder.getFile(), {});
    juce::Random random (5);

    {
        AudioThread audio (processor);

        for (int round = 0; round < 40; ++round)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());

            ASSERT_TRUE (presets.save ("Round"));
            presets.load ("Round", false);

            audio.bypassed = ! audio.bypassed;

            {
                // The editor's meter timer reads the readings that the audio thread writes.
                std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
                pump (40);
            }

            pump (5);
        }

        const auto blocksBefore = audio.blocks.load();
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return audio.blocks.load() > blocksBefore; }));
        EXPECT_FALSE (audio.sawBadSample.load());
    }

    // The latency that the audio thread published reaches the host side.
    const auto lookaheadMs = (double) processor.apvts.getRawParameterValue ("lookahead")->load();
    const auto expectedLatency = (int) std::floor (lookaheadMs * 0.001 * 48000.0);
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return processor.getLatencySamples() == expectedLatency; }))
        << "latency " << processor.getLatencySamples() << ", expected " << expectedLatency;
}

namespace
{
/** Keeps the latency timer's callback on the message thread, at the moment it tells the host of
    a new latency, until the host's own thread has begun to destroy the processor and has had
    time to finish if nothing held it back; then reads the processor once more, as the rest of a
    callback would, if it is still there. */
class LatencyCallbackGate : public juce::AudioProcessorListener
{
public:
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;

        callbackUnderWay = true;

        while (! destroying)
            std::this_thread::yield();

        // A teardown that waits for this callback cannot end during it, however long it lasts;
        // one that does not wait ends well within this.
        const auto giveUp = juce::Time::getMillisecondCounter() + 250;

        while (! destroyed && juce::Time::getMillisecondCounter() < giveUp)
            std::this_thread::yield();

        teardownEndedDuringCallback = destroyed;

        if (! teardownEndedDuringCallback)
            latencyAfterTeardownBegan = processor->getLatencySamples();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    std::atomic<bool> callbackUnderWay { false }, destroying { false }, destroyed { false };
    bool teardownEndedDuringCallback = false;
    int latencyAfterTeardownBegan = 0;
};
} // namespace

// An LV2 host destroys the processor on a thread of its own, while JUCE's message thread goes on
// with the timers' callbacks. The teardown must wait for a callback under way and keep later ones
// from starting until every member has gone; under ThreadSanitizer any overlap shows as a race.
TEST (EngineConcurrency, TeardownOnTheHostsThreadWaitsForTheTimerCallbackUnderWay)
{
    constexpr double rate = 48000.0;
    auto processor = std::make_unique<VolmiraProcessor>();
    processor->prepareToPlay (rate, 256);

    {
        // The editor open while the audio runs: its meter timer and the latency timer call back.
        AudioThread audio (*processor);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        pump (100);
    }

    LatencyCallbackGate gate;
    processor->addListener (&gate);

    // A shorter look-ahead, whose latency the next callback tells the host.
    setParameter (processor->apvts, "lookahead", 5.0f);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    std::thread host ([&]
                      {
        while (! gate.callbackUnderWay)
            std::this_thread::yield();

        gate.destroying = true;
        processor.reset();
        gate.destroyed = true; });

    while (! gate.destroyed)
        pump (10);

    host.join();
    EXPECT_FALSE (gate.teardownEndedDuringCallback);
    EXPECT_EQ (gate.latencyAfterTeardownBegan, (int) (0.005 * rate));
}
