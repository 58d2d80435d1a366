// Inputs that the fuzz targets in tests/fuzz found crashing, hanging or breaking a check, kept
// here so that the ordinary build catches them coming back.

#include "GuiTestHelpers.h"
#include "TestHelpers.h"
#include "presets/OVPresetLibrary.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (PresetsFuzzRegression, UserPresetsWithTextBeforeAnElementOrLongExponentsLoad)
{
    // JUCE's single-line writer crashed on the element after the text when a whole-state preset
    // was handed to the processor; the exponent overflowed JUCE's parser as in a state blob.
    struct Row
    {
        const char* text;
        float expectedLookahead, expectedSensitivity;
        const char* what;
    };
    const Row rows[] = {
        { "<parameters><PARAM id=\"lookahead\" value=\"6.5\"/>text<a><b/></a></parameters>", 6.5f, 5.0f, "text before an element with children, in a whole-state root" },
        { "<Parameters><PARAM id=\"sensitivity\" value=\"7e4294967296\"/></Parameters>", 10.0f, 10.0f, "an exponent of ten digits" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        guitest::TempFolder temp;
        VolmiraProcessor processor;
        OVPresetLibrary library (processor.apvts, temp.folder, {});
        ASSERT_TRUE (temp.folder.getChildFile ("found.preset").replaceWithText (row.text));

        library.load ("found", false);
        EXPECT_EQ (getParameter (processor.apvts, "lookahead"), row.expectedLookahead);
        EXPECT_EQ (getParameter (processor.apvts, "sensitivity"), row.expectedSensitivity);
    }
}
