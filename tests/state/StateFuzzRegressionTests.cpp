// Inputs that the fuzz targets in tests/fuzz found crashing, hanging or breaking a check, kept
// here so that the ordinary build catches them coming back.

#include "TestHelpers.h"
#include "state/OVBoundedXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace testing_support;

namespace
{
/** A state blob around the given bytes of XML text: magic, length, text, zero byte. */
juce::MemoryBlock blobWithBytes (const std::string& text)
{
    return makeStateBlob (text.data(), text.size());
}

void restore (VolmiraProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST (StateFuzzRegression, BlobsThatAreNotCleanUtf8OrHideInstructionsInElementsChangeNothing)
{
    struct Row
    {
        std::string text;
        const char* what;
    };
    const Row rows[] = {
        // Stepping over the broken sequence read past the end of the text.
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"lookahead\" value=\"6.5\"/></Paramete\xf2s>",
          "a broken sequence just before the end" },
        { "<Parameters><PARAM id=\"lookahead\" value=\"6.5\" note=\"caf\xe9 au lait\"/></Parameters>",
          "Latin-1 text" },
        // An overlong sequence was written back one byte short, so the saved state did not load.
        { "<Parameters><PARAM id=\"lookahead\" value=\"6.5\"/><PAR\xc1\xb2/></Parameters>",
          "an overlong sequence" },
        // The parser looped for ever on a processing instruction followed by text in an element.
        { "<Parameters><PARAM id=\"lookahead\" value=\"6.5\"/><?xml version=\"1.0\"?>h></Parameters>",
          "a processing instruction inside the root" },
        // The parser ends a name at a character that is no letter, and read the quoted
        // instruction after it as the element's text.
        { "<Parameters><PAR\xc2\x92M id=\"x<?y?>z\"/>text</Parameters>",
          "a processing instruction behind a character that ends a name" },
        // The parser read a broken character reference on through the closing quote, the
        // instruction after it ended up inside the element, and it looped there for ever.
        { "<?xml version=\"1.0\"?>\r\n<parameters>\r\n  <-infM id=\"e4294967&#6\"/></Param5.5\"/<?xml version=\"1.0\" "
          "encoding=\"UTF-8\"?>\xc2\x82\xc2\x82\xc2\x82"
          "e",
          "a processing instruction behind a broken character reference" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VolmiraProcessor processor;
        const auto before = valuesOf (processor);
        restore (processor, blobWithBytes (row.text));
        EXPECT_EQ (valuesOf (processor), before);
    }
}

TEST (StateFuzzRegression, ProcessingInstructionsAreAllowedOnlyOutsideTheRoot)
{
    EXPECT_TRUE (ov::hasBoundedNesting ("<?xml version=\"1.0\"?><a><b/></a>"));
    EXPECT_TRUE (ov::hasBoundedNesting ("<a><b/></a><?trailing?>"));
    EXPECT_FALSE (ov::hasBoundedNesting ("<a><?x?>text</a>"));
    EXPECT_FALSE (ov::hasBoundedNesting ("<a><b><?x?></b></a>"));
    EXPECT_FALSE (ov::hasBoundedNesting (juce::String (juce::CharPointer_UTF8 ("<a><b\xc2\x92 c=\"<?x?>\"/>text</a>"))));
    // The parser ends a comment or an instruction only after its opening: "<!-->" and "<?>" run
    // on into what looks like a quoted value, and the instruction after it is inside an element.
    EXPECT_FALSE (ov::hasBoundedNesting ("<a><!-->x<b c=\"--><?y?>z\"/></a>"));
    EXPECT_FALSE (ov::hasBoundedNesting ("<?><a b=\"?><c><?y?>z</c>\"/>"));
}

TEST (StateFuzzRegression, OnlyEntitiesThatTheParserReadsAlikeAreAllowed)
{
    const auto nineDeep = juce::String::repeatedString ("<d>", 9);
    const std::pair<juce::String, bool> rows[] = {
        { "<a b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;&AMP;\">x &amp; y&#10;</a>", true },
        // The parser reads an unknown name up to the next ';', and then takes the quoted value
        // for elements nested deeper than is parsed.
        { "<a>&x<b c=\"; " + nineDeep + "\"/></a>", false },
        // It reads a broken character reference on for twelve characters, through the quote.
        { "<a><b c=\"&#6\"/></d\"/<?x?>text</a>", false },
        { "<a>&#1234567890123;</a>", false },
        { "<a>&#x123456789;</a>", false },
        { "<a b=\"&#;\"/>", false },
        { "<a>fish & chips</a>", false },
    };

    for (const auto& [text, allowed] : rows)
        EXPECT_EQ (ov::hasBoundedNesting (text), allowed) << text;
}

TEST (StateFuzzRegression, SavedStateRestoresTheSameValuesInAnotherInstance)
{
    struct Row
    {
        std::string text;
        const char* what;
    };
    const Row rows[] = {
        { "<Parameters><PARAM id=\"lookahead\" value=\"10\" value=\"5.0\"/></Parameters>", "a repeated attribute" },
        { "<Parameters><PARAM id=\"lookahead\" value=\"6.5\" base64:value=\"AAAA\"/></Parameters>",
          "an attribute given again in base64" },
        { "<parameters><PARAM id=\"sensitivity\" value=\"3\" value=\"8\"/></parameters>",
          "a repeated attribute in a whole-state root" },
        // Each '>' is written back as "&gt;": 20,000 of them outgrow the size that is read.
        { "<Parameters><PARAM id=\"lookahead\" value=\"6.5\"/><NOTE text=\"" + std::string (20000, '>') + "\"/></Parameters>",
          "text that grows past the size limit when saved" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VolmiraProcessor first;
        restore (first, blobWithBytes (row.text));
        juce::MemoryBlock saved;
        first.getStateInformation (saved);

        VolmiraProcessor second;
        setParameter (second.apvts, "lookahead", 7.0f);
        setParameter (second.apvts, "sensitivity", 1.0f);
        restore (second, saved);
        EXPECT_EQ (valuesOf (second), valuesOf (first));
    }
}

TEST (StateFuzzRegression, ExponentsTooLongForAnIntReadAsTheirTrueSize)
{
    // Ten exponent digits overflowed the parser's int: 4294967296 came out as 0, so "7e4294967296"
    // read as 7 instead of infinity.
    struct Row
    {
        const char* value;
        float expectedSensitivity;
    };
    const Row rows[] = {
        { "7e4294967296", 10.0f },
        { "7e-4294967296", 1.0f },
        { "-7e4294967296", 1.0f },
        { "7e0000000000000", 7.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        VolmiraProcessor processor;
        setParameter (processor.apvts, "sensitivity", 4.0f);
        restore (processor, blobWithBytes (std::string ("<Parameters><PARAM id=\"sensitivity\" value=\"") + row.value + "\"/></Parameters>"));
        EXPECT_EQ (getParameter (processor.apvts, "sensitivity"), row.expectedSensitivity);
    }
}

TEST (StateFuzzRegression, ReadNumberMatchesJuceWhereJuceIsDefined)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* text;
        double expected;
    };
    const Row rows[] = {
        { "2.5e3", 2500.0 },
        { " -1.5e+2 ms", -150.0 },
        { "1e000000000005", 1e5 },
        { "7e4294967296", infinity },
        { "-7e12345678901234", -infinity },
        { "7e-4294967296", 0.0 },
        { "1.2.3e4294967296", 1.2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (ov::readNumber (row.text), row.expected);
    }

    EXPECT_TRUE (std::isnan (ov::readNumber ("nan")));
}
