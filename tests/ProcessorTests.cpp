/*
 * Checks what the processor tells a host about itself, then that its processing matches a bare
 * engine bit for bit. The identity tests query a freshly built processor that is never prepared.
 * The adapter test drives processor and engine in lockstep over two copies of one signal: in each
 * block both get the same values first, then process, then their readings are compared. Audio and
 * latency are compared once, after the last block.
 */
#include "TestHelpers.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (ProcessorIdentity, ReportsNameProgramsMidiAndTail)
{
    VolmiraProcessor processor;

    EXPECT_EQ (processor.getName(), "Volmira");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // With one program, index 3 is out of range, so selecting it must leave the current program at
    // 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), "Default");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorIdentity, DeclaresStereoBusesAndAcceptsOtherLayouts)
{
    VolmiraProcessor processor;

    // A missing bus ends the test here, because the lines below dereference bus 0 in each
    // direction.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

TEST (ProcessorAdapter, HandsTheEngineItsParametersAndAddsNothingToTheAudio)
{
    // The processor around the engine, and an engine on its own given the same values when they
    // change: the same audio, readings and latency, through automation and the host's bypass.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const ParameterValues settings[] = {
        { 10.0f, 5.0f, 0.0f, 0.0f }, { 6.5f, 9.0f, -6.0f, 4.0f }, { 5.0f, 1.0f, -18.0f, -24.0f }, { 7.5f, 7.0f, -1.5f, 12.0f }
    };

    VolmiraProcessor processor;
    setValues (processor, settings[0]);
    processor.prepareToPlay (rate, blockSize);
    engine_testing::EngineRig rig (rate, settings[0]);

    const auto input = engine_testing::programMaterial (40 * blockSize);
    auto processed = input, expected = input;
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        // Ten blocks per row: block 27 uses row 2 and, as 27 % 10 = 7, is bypassed. Blocks 7 to 9
        // of each ten are, so new values arrive just as bypass ends.
        const auto& values = settings[(size_t) (block / 10)];
        const auto bypassed = block % 10 >= 7;
        setValues (processor, values);
        rig.engine.setLookaheadMs ((double) values[0]);
        rig.engine.setSensitivity ((double) values[1]);
        rig.engine.setInputGainDb (values[2]);
        rig.engine.setOutputVolumeDb (values[3]);

        // Both views refer to the whole buffers' own samples, so processing in place fills
        // processed and expected block by block.
        juce::AudioBuffer<float> view (processed.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
        juce::AudioBuffer<float> expectedView (expected.getArrayOfWritePointers(), 2, block * blockSize, blockSize);

        if (bypassed)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        rig.engine.process (expectedView, bypassed);

        ASSERT_EQ (processor.inputLevelDb.load(), rig.inputLevelDb.load()) << block;
        ASSERT_EQ (processor.boostDb.load(), rig.boostDb.load()) << block;
        ASSERT_EQ (processor.outputLevelDb.load(), rig.outputLevelDb.load()) << block;
    }

    EXPECT_TRUE (identical (processed, expected));
    EXPECT_TRUE (engine_testing::latencyReportArrives (processor, rig.engine.latencySamples()));
    // The last row's look-ahead counts: 7.5 ms at 48000 Hz is 0.0075 * 48000 = 360 samples.
    EXPECT_EQ (rig.engine.latencySamples(), 360);
}
