/*
 * Saves and restores a processor's state as a byte blob, checking the exact bytes written, the
 * values a restore gives and the input it must ignore. A blob is four magic bytes, a four-byte
 * little-endian length, the XML as UTF-8 and a zero byte, so it is 9 bytes longer than its text.
 * Helpers wrap XML in that frame, take it out again or overwrite header fields. Restores mostly
 * start from values away from the defaults, so that a kept value, a default and a restored one can
 * be told apart. Table rows each get a new processor, so nothing carries over between them.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The length passed on is in UTF-8 bytes, not characters, as the header's length field counts
// bytes.
juce::MemoryBlock blobWithText (const juce::String& xmlText)
{
    return makeStateBlob (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}

// Skips the 8 header bytes and leaves out the closing zero, so a 209-byte blob gives 200 bytes of
// text. The blob must have at least 9 bytes, or the size passed on is negative.
juce::String stateText (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Overwrites four bytes in place, lowest byte first on any host. The blob must already reach past
// offset + 4.
void writeLittleEndian (juce::MemoryBlock& blob, size_t offset, juce::uint32 value)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
    blob.copyFrom (&littleEndian, (int) offset, sizeof (littleEndian));
}

// The order is lookahead, sensitivity, inputGain, outputVolume, as in every ParameterValues here.
// All four differ from the defaults of 10, 5, 0 and 0.
const ParameterValues nonDefaults { 6.5f, 8.0f, -4.5f, -7.3f };

// Leaves the root and all the nested elements open, so a caller that wants well-formed XML must
// append the closing tags. The root counts as well: a depth of 7 puts eight open elements around
// the PARAM.
juce::String nestedElements (int depth)
{
    juce::String text;
    // Reserves more than the three bytes each level needs, so that 100000 appends do not keep
    // growing the string.
    text.preallocateBytes ((size_t) depth * 8 + 64);
    text << "<Parameters>";

    for (int i = 0; i < depth; ++i)
        text << "<a>";

    return text << "<PARAM id=\"lookahead\" value=\"5\"/>";
}

/** A valid state at the defaults, padded with a comment to the given size in bytes. */
juce::MemoryBlock paddedDefaultState (int totalSize)
{
    const juce::String xml ("<Parameters><PARAM id=\"lookahead\" value=\"10.0\"/><!--");
    const juce::String end ("--></Parameters>");
    // The size asked for is that of the whole blob, so the 9 framing bytes come off too. The fixed
    // text has 68 bytes, so 65536 leaves 65536 - 9 - 68 = 65459 spaces of one byte each. A size
    // under 77 would make the padding negative.
    const auto padding = totalSize - 9 - (int) (xml.getNumBytesAsUTF8() + end.getNumBytesAsUTF8());
    return blobWithText (xml + juce::String::repeatedString (" ", padding) + end);
}
} // namespace

TEST (StateBlob, FreshInstanceWritesTheExactBlob)
{
    VolmiraProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const juce::String expectedXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
                                     "<PARAM id=\"inputGain\" value=\"0.0\"/>"
                                     "<PARAM id=\"lookahead\" value=\"10.0\"/>"
                                     "<PARAM id=\"outputVolume\" value=\"0.0\"/>"
                                     "<PARAM id=\"sensitivity\" value=\"5.0\"/>"
                                     "</Parameters>";

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // Must stop the test here: the checks below index into the blob and subtract 9 from its size.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::MemoryBlock (bytes, 4), juce::MemoryBlock ("VC2!", 4));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
    EXPECT_EQ (stateText (blob), expectedXml);
}

TEST (StateBlob, RoundTripRestoresEveryParameter)
{
    VolmiraProcessor source;
    setValues (source, nonDefaults);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    VolmiraProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    // Compares with what the source holds, not with the numbers passed in, so rounding when a
    // parameter is set does not matter.
    EXPECT_EQ (valuesOf (target), valuesOf (source));
    // Without this, two processors both left at their defaults would pass the check above.
    EXPECT_NE (valuesOf (target), valuesOf (*std::make_unique<VolmiraProcessor>()));
}

TEST (StateBlob, RestoreFollowsTheRootAndParameterRules)
{
    struct Row
    {
        const char* xml;
        ParameterValues expected;
        const char* what;
    };
    const ParameterValues current = nonDefaults;
    // A PARAM that is absent keeps the current value, but one present without a value goes to its
    // default: lookahead becomes 10, not 6.5. An inputGain of 6 ends at 0, the top of its range,
    // and a sensitivity of 4.4 at the whole step 4.
    const Row rows[] = {
        { "<parameters><PARAM id=\"sensitivity\" value=\"2.0\"/></parameters>", { 6.5f, 2.0f, -4.5f, -7.3f }, "lower-case root" },
        { "<PARAMETERS><PARAM id=\"sensitivity\" value=\"3.0\"/></PARAMETERS>", { 6.5f, 3.0f, -4.5f, -7.3f }, "upper-case root" },
        { "<Params><PARAM id=\"sensitivity\" value=\"2.0\"/></Params>", current, "foreign root" },
        { "<Parameters><PARAM id=\"lookahead\" value=\"5.5\"/></Parameters>", { 5.5f, 8.0f, -4.5f, -7.3f }, "partial state keeps the rest" },
        { "<Parameters><PARAM id=\"inputGain\" value=\"6\"/></Parameters>", { 6.5f, 8.0f, 0.0f, -7.3f }, "clamped to the range" },
        { "<Parameters><PARAM id=\"sensitivity\" value=\"4.4\"/></Parameters>", { 6.5f, 4.0f, -4.5f, -7.3f }, "snapped to the step" },
        { "<Parameters><PARAM id=\"lookahead\"/></Parameters>", { 10.0f, 8.0f, -4.5f, -7.3f }, "no value: default" },
        { "<Parameters><PARAM id=\"bogus\" value=\"1\"/><OTHER/></Parameters>", current, "unknown children" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VolmiraProcessor processor;
        setValues (processor, current);
        const auto blob = blobWithText (row.xml);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto values = valuesOf (processor);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], row.expected[i], 1e-5f) << parameterIds[i];
    }
}

TEST (StateBlob, PartialRestoreAppendsMissingParametersInIdOrder)
{
    VolmiraProcessor processor;
    setValues (processor, nonDefaults);
    const auto partial = blobWithText ("<Parameters><PARAM id=\"sensitivity\" value=\"3.0\"/><EXTRA keep=\"1\"/></Parameters>");
    processor.setStateInformation (partial.getData(), (int) partial.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Children that were restored stay first and in their order, the unknown EXTRA included. The
    // missing parameters follow by id with their current values, not their defaults. -7.3 has no
    // exact float, so the expected text for outputVolume is built from the value the parameter
    // really holds.
    EXPECT_EQ (stateText (saved),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
               "<PARAM id=\"sensitivity\" value=\"3.0\"/><EXTRA keep=\"1\"/>"
               "<PARAM id=\"inputGain\" value=\"-4.5\"/>"
               "<PARAM id=\"lookahead\" value=\"6.5\"/>"
               "<PARAM id=\"outputVolume\" value=\""
                   + juce::var ((double) getParameter (processor.apvts, "outputVolume")).toString() + "\"/>"
                                                                                                      "</Parameters>");
}

TEST (StateBlob, MalformedBlobsChangeNothing)
{
    VolmiraProcessor reference;
    juce::MemoryBlock valid;
    reference.getStateInformation (valid);
    const auto validText = stateText (valid);

    // Changes only the header of a copy, so the text stays valid and a rejection can come only
    // from the magic or the length. 0x21324356 stored lowest byte first spells "VC2!"; 0x21324357
    // differs in the first byte alone. A length of -5 is stored as its unsigned bit pattern.
    auto withHeader = [&] (juce::uint32 magic, int length)
    {
        juce::MemoryBlock blob (valid);
        writeLittleEndian (blob, 0, magic);
        writeLittleEndian (blob, 4, (juce::uint32) length);
        return blob;
    };

    struct Row
    {
        juce::MemoryBlock blob;
        const char* what;
    };
    // Where a row's XML names a lookahead, it is 5 or 10, never the 6.5 set beforehand, so a value
    // let through would show.
    const Row rows[] = {
        { {}, "empty" },
        { juce::MemoryBlock (valid.getData(), 8), "header only" },
        { juce::MemoryBlock (validText.toRawUTF8(), validText.getNumBytesAsUTF8()), "XML without the header" },
        { withHeader (0x21324357, (int) valid.getSize() - 9), "wrong magic" },
        { withHeader (0x21324356, 0), "zero length" },
        { withHeader (0x21324356, -5), "negative length" },
        { blobWithText ("this is not XML"), "not XML" },
        { blobWithText ("<Parameters><PARAM id=\"lookahead\" value=\"5\"></Parameters>"), "malformed XML" },
        { blobWithText ("<Other><PARAM id=\"lookahead\" value=\"5\"/></Other>"), "foreign root" },
        // A damaged or hostile project must not take the host down: the parser would recurse
        // once per level, and it expands entities that a document declares.
        { blobWithText (nestedElements (100'000)), "100000 nested elements" },
        { blobWithText ("<!DOCTYPE Parameters [<!ENTITY v \"5\">]><Parameters><PARAM id=\"lookahead\" value=\"&v;\"/></Parameters>"),
          "document type with an entity" },
        { paddedDefaultState (64 * 1024 + 1), "one byte more than 64 KB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VolmiraProcessor processor;
        setValues (processor, nonDefaults);
        const auto before = valuesOf (processor);
        processor.setStateInformation (row.blob.getData(), (int) row.blob.getSize());
        EXPECT_EQ (valuesOf (processor), before);
    }
}

TEST (StateBlob, SixtyFourKilobytesAndEightLevelsOfNestingAreStillRead)
{
    // The first blob is exactly 65536 bytes, one fewer than the size refused above. The second
    // closes its seven inner elements and the root, which nestedElements leaves open.
    for (const auto& blob : { paddedDefaultState (64 * 1024), blobWithText (nestedElements (7) + juce::String::repeatedString ("</a>", 7) + "</Parameters>") })
    {
        VolmiraProcessor processor;
        setValues (processor, nonDefaults);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NE (valuesOf (processor), nonDefaults);
    }
}

TEST (StateBlob, ValuesThatAreNotNumbersKeepTheCurrentValueAndInfinitiesClamp)
{
    VolmiraProcessor processor;
    setValues (processor, nonDefaults);
    // A usable lookahead stands among the unusable values to show that one of them does not stop
    // the others from being restored. 1e999 is beyond the range of a double and so counts as
    // infinity.
    const auto blob = blobWithText ("<Parameters><PARAM id=\"sensitivity\" value=\"nan\"/><PARAM id=\"lookahead\" value=\"7\"/>"
                                    "<PARAM id=\"inputGain\" value=\"-inf\"/><PARAM id=\"outputVolume\" value=\"1e999\"/></Parameters>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // Sensitivity keeps its 8, lookahead takes the 7, and the two infinities end at the bottom of
    // inputGain's range and the top of outputVolume's.
    EXPECT_EQ (valuesOf (processor), (ParameterValues { 7.0f, nonDefaults[1], -18.0f, 12.0f }));

    // What is saved next carries the value that was kept, not the NaN.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (stateText (saved).contains ("<PARAM id=\"sensitivity\" value=\"8.0\"/>")) << stateText (saved);
}

TEST (StateBlob, TruncatedBlobsChangeNothingAndLongLengthsAreCut)
{
    VolmiraProcessor source;
    // Each value differs from its counterpart in nonDefaults, so even one parameter restored from
    // a cut blob would be noticed.
    setValues (source, { 5.0f, 1.0f, -18.0f, 12.0f });
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // Cut anywhere before the closing tag: the parser's leniency about a clipped closing tag is
    // its own business.
    const auto closingTag = (size_t) stateText (blob).indexOf ("</Parameters>") + 8;

    // Tries every prefix, from no bytes at all to one byte short of the closing tag. The header,
    // once whole, still states the full length, so the size passed in is what reveals the cut.
    for (size_t size = 0; size < closingTag; ++size)
    {
        VolmiraProcessor processor;
        setValues (processor, nonDefaults);
        const auto before = valuesOf (processor);
        processor.setStateInformation (blob.getData(), (int) size);
        ASSERT_EQ (valuesOf (processor), before) << "first " << size << " bytes";
    }

    // A length field larger than the data is cut to what is there.
    writeLittleEndian (blob, 4, 1'000'000);
    // Starts at the defaults, so matching the source means that all four values were read despite
    // the false length.
    VolmiraProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (valuesOf (processor), valuesOf (source));
}
