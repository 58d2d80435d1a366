#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // One JUCE runtime for the whole run: message manager, fonts and the desktop.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
