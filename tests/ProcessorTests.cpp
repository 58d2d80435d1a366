/*
 * Checks the fixed facts the processor reports about itself and which bus layouts it accepts, on
 * fresh instances that are not prepared or run.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (ProcessorIdentity, ReportsNameProgramsMidiAndTail)
{
    VolmiraProcessor processor;

    EXPECT_EQ (processor.getName(), "Volmira");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // An index beyond the single program is expected to leave the current program at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), "Default");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The processor declares no bypass of its own, while the hosted bundle lists one as its fifth
    // parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorIdentity, DeclaresStereoBusesAndAcceptsOtherLayouts)
{
    VolmiraProcessor processor;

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
        // This only asks whether the layout would do; the processor keeps its current one.
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}
