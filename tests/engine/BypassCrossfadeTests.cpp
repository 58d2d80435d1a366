// The host's bypass: the output fades over 10 ms to the dry input delayed by the latency, while
// the chain keeps running.

#include "EngineTestSupport.h"
#include "engine/OVBypassCrossfade.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace engine_testing;

// Checks the crossfade first on its own, then inside a whole processor driven through
// processWithBypass, whose callback says for each block whether the host bypasses it. The
// processor tests cover steady bypass, the way in and the way out, each against audio that is
// computed or rendered without bypass. They share one timeline: a fade starts at the block where
// the request changes, and where the two paths differ, exact equality holds only after its 10 ms
// have passed.
TEST (EngineBypassCrossfade, StepsTheMixOverTenMilliseconds)
{
    for (const auto& [rate, fadeSamples] : { std::pair { rate44k, 441 }, std::pair { rate48k, 480 } })
    {
        SCOPED_TRACE (rate);
        OVBypassCrossfade bypass;
        bypass.prepare (rate);
        EXPECT_FLOAT_EQ (bypass.bypassMixStep, 1.0f / (float) fadeSamples);
        // No sample has been mixed yet, so the request alone decides: without one there is nothing
        // to fade, with one the crossfade counts as active before its first step.
        EXPECT_FALSE (bypass.isActive (false));
        EXPECT_TRUE (bypass.isActive (true));
    }
}

TEST (EngineBypass, BypassedOutputIsTheDryInputDelayedByTheLatency)
{
    auto processor = makePrepared();
    // Neither gain may reach the bypassed audio.
    setParameter (processor->apvts, "inputGain", -6.0f);
    setParameter (processor->apvts, "outputVolume", 6.0f);
    const auto latency = processor->getLatencySamples();
    // The channels carry different impulses, 0.75 and 0.25, so swapped or summed channels would
    // show. Sample 2000 lies well past a 441-sample fade, so the impulse meets a finished mix.
    auto audio = makeSignal (2, 4096, [] (int channel, int i)
                             { return i == 2000 ? 0.75f - 0.5f * (float) channel : 0.0f; });
    processWithBypass (*processor, audio, 256, [] (int)
                       { return true; });

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (channel, i), i == 2000 + latency ? 0.75f - 0.5f * (float) channel : 0.0f)
                << "channel " << channel << ", sample " << i;
}

TEST (EngineBypass, TogglingCrossfadesOverTenMillisecondsWithoutAJump)
{
    auto processor = makePrepared();
    // Processed and dry audio differ by about 0.47 here, a loud click if switched at once.
    setParameter (processor->apvts, "outputVolume", -24.0f);
    const auto latency = processor->getLatencySamples();
    const auto input = makeSignal (2, 44100, [] (int, int i)
                                   { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * i / rate44k); });
    auto audio = input;
    constexpr int blockSize = 128;
    const auto bypassedAt = [] (int block)
    { return (block / 40) % 2 == 1; }; // toggles every 5120 samples
    processWithBypass (*processor, audio, blockSize, bypassedAt);

    auto largestStep = 0.0f;

    for (int i = 1; i < audio.getNumSamples(); ++i)
        largestStep = std::max (largestStep, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));

    const auto sineSlope = 0.5f * juce::MathConstants<float>::twoPi * 50.0f / (float) rate44k;
    // The sine moves by at most about 0.0036 a sample and the fade adds 0.47 / 441, about 0.0011.
    // With 0.001 to spare the limit is near 0.0056, against 0.47 for a hard switch.
    EXPECT_LT (largestStep, sineSlope + 0.47f / (float) fadeSamples44k + 0.001f);

    // Bypass begins at sample 5120: the output is the delayed input once the fade is over, and
    // only then.
    const auto dryAt = [&] (int i)
    { return input.getSample (0, i - latency); };
    EXPECT_NE (audio.getSample (0, 5120 + fadeSamples44k / 2), dryAt (5120 + fadeSamples44k / 2));

    // Stops at 10240, where block 80 leaves bypass and the output starts to fade back.
    for (int i = 5120 + fadeSamples44k; i < 10240; ++i)
        ASSERT_EQ (audio.getSample (0, i), dryAt (i)) << i;
}

TEST (EngineBypass, LeavingBypassCarriesOnFromTheRunningDetector)
{
    const auto input = programMaterial ((int) rate44k * 3);
    auto neverBypassed = input;
    auto bypassedFirst = input;
    auto reference = makePrepared();
    auto processor = makePrepared();
    processWithBypass (*reference, neverBypassed, 512, [] (int)
                       { return false; });
    processWithBypass (*processor, bypassedFirst, 512, [] (int block)
                       { return block < 172; }); // about 2 s

    // Block 172 is the first one not bypassed, so the fade back ends at 88064 + 441 = 88505. A
    // detector that had paused during bypass would still differ from the reference there.
    const auto fadeEnd = 172 * 512 + fadeSamples44k;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = fadeEnd; i < input.getNumSamples(); ++i)
            ASSERT_EQ (bypassedFirst.getSample (channel, i), neverBypassed.getSample (channel, i)) << i;

    EXPECT_EQ (processor->boostDb.load(), reference->boostDb.load());
}
