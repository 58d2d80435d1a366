// Inputs that the fuzz targets in tests/fuzz found crashing, hanging or breaking a check, kept
// here so that the ordinary build catches them coming back.

#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "editor/OVKnob.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (GuiFuzzRegression, TypedExponentTooLongForAnIntSetsTheKnobToItsEnd)
{
    VolmiraProcessor processor;
    OVKnob knob;
    knob.init ("SENSITIVITY", processor.apvts, "sensitivity", 0);
    auto& valueBox = *guitest::findChild<juce::Label> (*guitest::findChild<juce::Slider> (knob));

    valueBox.setText ("7e4294967296", juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor.apvts, "sensitivity"), 10.0f);

    valueBox.setText ("7e-4294967296", juce::sendNotificationSync);
    EXPECT_EQ (getParameter (processor.apvts, "sensitivity"), 1.0f);
}
