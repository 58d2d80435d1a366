/*
 * Pins down the parameters a newly built VolmiraProcessor exposes, then checks how they convert
 * values. The first test walks the processor's parameter list and a table of expected properties
 * by the same index, so the order of the rows is itself checked. The second sets values through
 * the processor's apvts and reads back what clamping, snapping and text parsing leave.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
    const char* label;
    // The default's place in the range, from 0 to 1: for outputVolume, (0 + 24) / (12 + 24) = 2/3.
    float normalisedDefault;
    const char* defaultText;
};

// Saved sessions and automation depend on these: a change here breaks every project.
const ParameterRow parameterTable[] = {
    { "lookahead", "Lookahead (ms)", 5.0f, 10.0f, 0.5f, 10.0f, " ms", 1.0f, "10.0" },
    { "sensitivity", "Sensitivity", 1.0f, 10.0f, 1.0f, 5.0f, "", 4.0f / 9.0f, "5" },
    { "inputGain", "Input Gain (dB)", -18.0f, 0.0f, 0.5f, 0.0f, " dB", 1.0f, "0.0" },
    { "outputVolume", "Output Volume (dB)", -24.0f, 12.0f, 0.1f, 0.0f, " dB", 2.0f / 3.0f, "0.0" },
};
} // namespace

TEST (Parameters, MatchTheGoldenTableInHostOrder)
{
    VolmiraProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test here on a mismatch, since the loop below indexes four entries.
    ASSERT_EQ (parameters.size(), 4);

    for (int index = 0; index < 4; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterIndex(), index);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->range.start, row.minimum);
        EXPECT_EQ (parameter->range.end, row.maximum);
        EXPECT_EQ (parameter->range.interval, row.step);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_EQ (parameter->get(), row.defaultValue);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue(), row.normalisedDefault);
        EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }
}

TEST (Parameters, ClampSnapAndConvertText)
{
    VolmiraProcessor processor;
    auto& apvts = processor.apvts;

    apvts.getParameter ("lookahead")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (getParameter (apvts, "lookahead"), 7.5f);

    // Halfway along 1 to 10 is 5.5, midway between two steps; snapping rounds it up to 6.
    apvts.getParameter ("sensitivity")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (getParameter (apvts, "sensitivity"), 6.0f);

    setParameter (apvts, "inputGain", 6.0f);
    EXPECT_EQ (getParameter (apvts, "inputGain"), 0.0f);

    // The nearest step is 241 steps of 0.1 above -24; 0.1 has no exact binary form, hence the
    // tolerance.
    setParameter (apvts, "outputVolume", 0.123f);
    EXPECT_NEAR (getParameter (apvts, "outputVolume"), 0.1f, 1e-6f);

    auto* inputGain = apvts.getParameter ("inputGain");
    // The text converts to a normalised value, (-3.5 + 18) / 18, or about 0.806, which is what the
    // setter takes.
    inputGain->setValueNotifyingHost (inputGain->getValueForText ("-3.5"));
    EXPECT_EQ (getParameter (apvts, "inputGain"), -3.5f);
    EXPECT_EQ (inputGain->getCurrentValueAsText(), "-3.5");
}
