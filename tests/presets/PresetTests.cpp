/*
 * Checks how presets are saved, listed and loaded by driving a panel or a library and then looking
 * at the files, the rows and the parameter values. Load tests start from the baseline and compare
 * the four parameters afterwards, so an untouched parameter shows up as clearly as a changed one.
 * Value lists run lookahead, sensitivity, inputGain, outputVolume, and the baseline is 7, 3, -9,
 * 4. Headings count as rows, so without factory presets the first user preset is row 2. GoogleTest
 * builds a new fixture for each test, so tests do not depend on their order.
 */
#include "PresetsFixture.h"
#include "state/OVBoundedXml.h"

#include <cstring>
#include <map>
#include <regex>

namespace
{
using presettest::baseline;
using presettest::GestureRecorder;
using testing_support::ParameterValues;
using testing_support::setParameter;
using PresetsLibrary = presettest::PresetsFixture;

TEST_F (PresetsLibrary, MissingFolderListsOnlyTheTwoHeadings)
{
    ASSERT_EQ (panel.getEntries().size(), 2);

    for (const auto& entry : panel.getEntries())
    {
        EXPECT_TRUE (entry.isHeader);
        EXPECT_FALSE (entry.isFactory);
    }

    EXPECT_EQ (rowNames(), juce::StringArray ("FACTORY", "USER"));
    // Listing must not create the folder as a side effect; the first successful save does that.
    EXPECT_FALSE (presetDir.exists());
}

TEST_F (PresetsLibrary, FirstSaveCreatesTheFolderAndWritesTheParameterTree)
{
    setValues ({ 7.5f, 8.0f, -3.5f, 2.5f });
    // The blanks and the tab around the name are trimmed before it becomes a file name, while
    // those inside it stay.
    save ("  Warm Pad \t");

    const auto file = presetDir.getChildFile ("Warm Pad.preset");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Comparing raw bytes pins the CRLF line ends, the indentation, the order by id and the one
    // decimal place, so 8 must come out as "8.0".
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<Parameters>\r\n"
               "  <PARAM id=\"inputGain\" value=\"-3.5\"/>\r\n"
               "  <PARAM id=\"lookahead\" value=\"7.5\"/>\r\n"
               "  <PARAM id=\"outputVolume\" value=\"2.5\"/>\r\n"
               "  <PARAM id=\"sensitivity\" value=\"8.0\"/>\r\n"
               "</Parameters>\r\n");

    EXPECT_EQ (rowNames(), juce::StringArray ("FACTORY", "USER", "Warm Pad"));
    // The new preset lands on row 2, below the two headings, and becomes the highlighted row.
    EXPECT_EQ (panel.getSelectedRow(), 2);
    EXPECT_TRUE (nameField().isEmpty());
}

TEST_F (PresetsLibrary, SavingAnExistingNameReplacesItsFile)
{
    setParameter (processor.apvts, "inputGain", -3.0f);
    save ("Bass");
    // A different value for the second save lets the file's text tell which save it holds.
    setParameter (processor.apvts, "inputGain", -12.0f);
    save ("Bass");

    EXPECT_EQ (rowNames(), juce::StringArray ("FACTORY", "USER", "Bass"));
    EXPECT_TRUE (presetDir.getChildFile ("Bass.preset").loadFileAsString().contains ("value=\"-12.0\""));
}

// Once trimmed, this name is empty. The save must stop before it creates the folder, and the field
// keeps its blanks as typed.
TEST_F (PresetsLibrary, BlankNameSavesNothingAndKeepsTheField)
{
    save (" \t  ");

    EXPECT_FALSE (presetDir.exists());
    EXPECT_EQ (nameField().getText(), " \t  ");
    EXPECT_EQ (panel.getSelectedRow(), -1);
}

TEST_F (PresetsLibrary, OrdinaryNamesComeBackUnchanged)
{
    // The extension is appended, not swapped in: "A.B" becomes "A.B.preset". Three dots make an
    // ordinary file name, unlike "." and "..", which are refused. The last name goes through
    // CharPointer_UTF8 because juce::String takes a plain char pointer as ASCII.
    const juce::String names[] = { "Drums.soft", "A.B", "Pad #2, (warm) & wide", ".hidden", "...", juce::CharPointer_UTF8 ("S\xc3\xa4nger") };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        save (name);

        EXPECT_TRUE (presetDir.getChildFile (name + ".preset").existsAsFile());
        EXPECT_TRUE (rowNames().contains (name));
        // The list grows with each pass, so the row is found through the selection and not by a
        // fixed number.
        EXPECT_EQ (panel.getEntries()[panel.getSelectedRow()].name, name);
        EXPECT_TRUE (nameField().isEmpty());
    }
}

// A file counts by its last extension, so "Notes.preset.txt" is left out, and a leading dot does
// not hide one. A folder named like a preset and a preset inside a subfolder are left out too.
TEST_F (PresetsLibrary, ScanListsPresetFilesDirectlyInTheFolderOnly)
{
    writePreset ("A.B.preset", "x");
    writePreset (".Left_temp1a2b.preset", "x");
    writePreset ("Notes.preset.txt", "x");
    presetDir.getChildFile ("Folder.preset").createDirectory();
    presetDir.getChildFile ("Sub").createDirectory();
    ASSERT_TRUE (presetDir.getChildFile ("Sub/Inner.preset").replaceWithText ("x"));
    // These files were written without the panel, so it has to scan again to see them.
    panel.refresh();

    auto users = rowNames();
    users.removeRange (0, 2);
    // Sorting keeps the check independent of the order in which the rows are listed.
    users.sort (false);
    EXPECT_EQ (users, juce::StringArray (".Left_temp1a2b", "A.B"));
}

TEST_F (PresetsLibrary, UnsafeNamesWriteNothingAnywhere)
{
    // With these folders in place a name used as a path would have somewhere to land.
    presetDir.getChildFile ("a").createDirectory();
    presetDir.getChildFile ("b").createDirectory();
    // The snapshots are taken once, before the loop, so a file or row left by one name would also
    // fail the names after it.
    const auto filesBefore = allFiles();
    const auto rowsBefore = rowNames();

    juce::StringArray names { "../escape", "../../../../escape", "a/b", "a/../b/c", "/tmp/volmira-absolute", "..", ".", "a\\b", "c:d", "~/x", "tab\tinside" };
    // The list added here depends on the platform: "~x" on POSIX, device names such as "CON" on
    // Windows.
    names.addArray (presettest::systemUnsafePresetNames);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        save (name);

        EXPECT_EQ (nameField().getText(), name);
        EXPECT_EQ (allFiles(), filesBefore);
        EXPECT_EQ (rowNames(), rowsBefore);
        EXPECT_EQ (panel.getSelectedRow(), -1);
    }

    // The absolute path among the names gets a check of its own at the place it points to.
    EXPECT_FALSE (juce::File ("/tmp/volmira-absolute.preset").exists());
}

TEST_F (PresetsLibrary, FailedWriteKeepsTheTypedNameListAndHighlight)
{
    // The preset folder would have to be created inside a plain file, which cannot work.
    const auto blocker = home.temp.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    OVPresetPanel blocked;
    blocked.init (processor.apvts, blocker.getChildFile ("presets"), juce::StringArray ("Factory One"));
    // Rows are FACTORY, Factory One, USER, so this highlights the factory preset. The failed save
    // then has a highlight to keep.
    blocked.listBoxItemClicked (1, guitest::makeMouseEvent (blocked, {}));
    ASSERT_EQ (blocked.getSelectedRow(), 1);

    auto& field = *guitest::findChild<juce::TextEditor> (blocked);
    field.setText ("Keep me");
    guitest::click (*guitest::findChild<juce::TextButton> (blocked, "SAVE"));

    EXPECT_EQ (field.getText(), "Keep me");
    EXPECT_EQ (blocked.getSelectedRow(), 1);
    // Still two headings and one factory preset: a save that wrote nothing must not add a user
    // row.
    EXPECT_EQ (blocked.getEntries().size(), 3);
    EXPECT_FALSE (blocker.getChildFile ("presets").exists());
}

/** A preset that would set inputGain to -6, with children nested depth levels below it. */
juce::String deeplyNestedPreset (int depth)
{
    // The root is one more level, so depth 3 gives elements nested four deep.
    return R"(<Parameters><PARAM id="inputGain" value="-6"/>)" + juce::String::repeatedString ("<a>", depth)
           + juce::String::repeatedString ("</a>", depth) + "</Parameters>";
}

/** A preset that would set inputGain to -6, after a comment that pads it to exactly size bytes. */
juce::String paddedPreset (int size)
{
    const juce::String preset = R"(<Parameters><PARAM id="inputGain" value="-6"/></Parameters>)";
    // The preset is 59 characters and the empty comment 7, so a size of 100 leaves 34 spaces. The
    // text is plain ASCII without line breaks, so characters equal bytes in the file. The size
    // must be at least 66, or the padding turns negative.
    const auto padding = size - preset.length() - (int) std::strlen ("<!---->");
    return "<!--" + juce::String::repeatedString (" ", padding) + "-->" + preset;
}

// Each case holds a description and a function that creates the file and reports whether that
// worked. The contents are presets that would move inputGain from -9 to -6, so a file that is
// wrongly accepted shows in the values.
const presettest::HostileFileCase hostileFileCases[] = {
    { "a valid preset one byte over the cap", [] (const juce::File& f)
      { return f.replaceWithText (paddedPreset (ov::maxDocumentBytes + 1)); } },
    { "a valid preset nested too deeply, within the cap", [] (const juce::File& f)
      { return f.replaceWithText (deeplyNestedPreset (ov::maxElementDepth + 4)); } },
    { "a valid preset nested 100000 deep", [] (const juce::File& f)
      { return f.replaceWithText (deeplyNestedPreset (100000)); } },
};

TEST_F (PresetsLibrary, FilesThatAreNotSmallPresetsChangeNothingAndReturnAtOnce)
{
    // The same content one byte shorter is taken, so it is the size that turns it away.
    presetDir.createDirectory();
    ASSERT_TRUE (presetDir.getChildFile ("Fits.preset").replaceWithText (paddedPreset (ov::maxDocumentBytes)));
    OVPresetLibrary library { processor.apvts, presetDir, {} };
    setValues (baseline);
    library.load ("Fits", false);
    // The -6 proves that a file of exactly maxDocumentBytes is read and applied.
    expectValues ({ 7.0f, 3.0f, -6.0f, 4.0f });

    for (const auto& c : hostileFileCases)
        expectHostileFileChangesNothing (c);
}

// One preset text and the four values expected after loading it over the baseline.
struct LoadCase
{
    const char* description;
    const char* content;
    ParameterValues expected;
};

// The root's spelling picks the rule. Under "Parameters" a child without a value gives the low end
// of the range, 5 for lookahead; under "parameters" or "PARAMETERS" it gives the default, 10.
// Parameters that are not mentioned keep their values under both. Numbers are fitted to the range
// and its steps: an inputGain of 6 becomes 0 and a lookahead of 6.2 becomes 6. Cases that expect
// the baseline must load nothing at all.
const LoadCase loadCases[] = {
    { "single child changes only its parameter", R"(<Parameters><PARAM id="inputGain" value="-6"/></Parameters>)", { 7.0f, 3.0f, -6.0f, 4.0f } },
    { "unknown id skipped, missing value gives the range's low end", R"(<Parameters><PARAM id="nope" value="1"/><PARAM id="lookahead"/></Parameters>)", { 5.0f, 3.0f, -9.0f, 4.0f } },
    { "any child tag with id and value applies", R"(<Parameters><Knob id="sensitivity" value="9"/><X id="outputVolume" value="-20"/></Parameters>)", { 7.0f, 9.0f, -9.0f, -20.0f } },
    { "values are clamped and snapped", R"(<Parameters><PARAM id="inputGain" value="6"/><PARAM id="lookahead" value="6.2"/></Parameters>)", { 6.0f, 3.0f, 0.0f, 4.0f } },
    { "a later duplicate wins", R"(<Parameters><PARAM id="inputGain" value="-2"/><PARAM id="inputGain" value="-4"/></Parameters>)", { 7.0f, 3.0f, -4.0f, 4.0f } },
    { "any layout the parser takes", "<?xml version=\"1.0\"?>\n<Parameters>\n\t<PARAM value=\"-1.5\" id=\"inputGain\"/>\n</Parameters>\n", { 7.0f, 3.0f, -1.5f, 4.0f } },
    { "a NaN value keeps its parameter, the others apply", R"(<Parameters><PARAM id="inputGain" value="nan"/><PARAM id="lookahead" value="6"/><PARAM id="sensitivity" value="-NaN"/></Parameters>)", { 6.0f, 3.0f, -9.0f, 4.0f } },
    { "infinite and overflowing values clamp to the range's ends", R"(<Parameters><PARAM id="inputGain" value="inf"/><PARAM id="outputVolume" value="-inf"/><PARAM id="sensitivity" value="1e999"/></Parameters>)", { 7.0f, 10.0f, 0.0f, -24.0f } },
    { "lower-case root restores: missing value means default", R"(<parameters><PARAM id="lookahead"/></parameters>)", { 10.0f, 3.0f, -9.0f, 4.0f } },
    { "upper-case root restores: missing value means default", R"(<PARAMETERS><PARAM id="sensitivity"/></PARAMETERS>)", { 7.0f, 5.0f, -9.0f, 4.0f } },
    { "a restored NaN value keeps its parameter", R"(<parameters><PARAM id="inputGain" value="nan"/><PARAM id="lookahead" value="5.5"/></parameters>)", { 5.5f, 3.0f, -9.0f, 4.0f } },
    { "foreign root", R"(<Params><PARAM id="inputGain" value="-6"/></Params>)", baseline },
    { "not XML", "inputGain = -6", baseline },
    { "empty file", "", baseline },
};

TEST_F (PresetsLibrary, ClickedPresetIsAppliedByItsRootRule)
{
    for (const auto& c : loadCases)
    {
        SCOPED_TRACE (c.description);
        setUpLoadCase (c.content);

        clickRow (2);
        expectValues (c.expected);
    }
}

// A host records a load as one undoable change when each parameter it sets changes inside one
// gesture of its own.
TEST_F (PresetsLibrary, EveryLoadSetsEachParameterInOneGesture)
{
    // At most one gesture, and any value set inside it; a parameter whose value changes sees one.
    const std::regex atMostOneGesture (R"((\(=*\))?)"), oneGestureWithAChange (R"(\(=+\))");

    for (const auto& c : loadCases)
    {
        SCOPED_TRACE (c.description);
        setUpLoadCase (c.content);

        GestureRecorder host;
        processor.addListener (&host);
        clickRow (2);
        // The recorder lives for one pass of the loop while the processor lives on, so it has to
        // be removed before it goes out of scope.
        processor.removeListener (&host);

        const auto values = testing_support::valuesOf (processor);

        for (size_t i = 0; i < values.size(); ++i)
        {
            // Lines are indexed by the processor's own parameter index, which need not match the
            // order of parameterIds, hence the lookup by id.
            const auto& line = host.lines[processor.apvts.getParameter (testing_support::parameterIds[i])->getParameterIndex()];
            SCOPED_TRACE (testing_support::parameterIds[i] + std::string (": ") + line);
            // An empty line, "()" and "(==)" pass here; "()()" or an "=" outside the brackets does
            // not.
            EXPECT_TRUE (std::regex_match (line, atMostOneGesture));

            // A parameter that ends at its baseline value may have seen no gesture, so the
            // stricter pattern, which needs at least one "=", applies just to those that moved.
            if (values[i] != baseline[i])
            {
                EXPECT_TRUE (std::regex_match (line, oneGestureWithAChange));
            }
        }
    }
}

TEST_F (PresetsLibrary, MissingFileOrFolderNamedLikeAPresetChangesNothing)
{
    setValues (baseline);
    presetDir.getChildFile ("Folder.preset").createDirectory();
    presetDir.getChildFile ("Folder.vstpreset").createDirectory();

    // The library is called directly because the panel does not list a folder, so there would be
    // no row to click.
    OVPresetLibrary library { processor.apvts, presetDir, {} };
    library.load ("Folder", false);
    // The flag selects a factory preset, which is looked up with the extension "vstpreset" instead
    // of "preset".
    library.load ("Folder", true);
    library.load ("Gone", false);

    expectValues (baseline);
}

TEST_F (PresetsLibrary, FactoryPresetUsesTheXmlEmbeddedInTheFile)
{
    juce::MemoryBlock state;
    juce::XmlElement xml ("Parameters");
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", "inputGain");
    child->setAttribute ("value", -7.5);
    // copyXmlToBinary puts a short binary header before the XML text, so the text does not start
    // at the first byte even without the wrapping below.
    juce::AudioProcessor::copyXmlToBinary (xml, state);

    // Host preset files wrap the state in their own chunks; bytes above 0x7f must not matter.
    juce::MemoryBlock wrapped;
    wrapped.append ("VST3\x01\xff\xfe chunk", 14);
    wrapped.append (state.getData(), state.getSize());
    wrapped.append ("\xc3\xa4 trailer <?xml", 15);

    presetDir.createDirectory();
    ASSERT_TRUE (presetDir.getChildFile ("Embedded.vstpreset").replaceWithData (wrapped.getData(), wrapped.getSize()));
    // This is a well-formed preset but has no "<?xml" declaration to find, so it must not load;
    // its -1 would show if it did. "Tiny" is the opposite: the start of a declaration with nothing
    // after it.
    ASSERT_TRUE (presetDir.getChildFile ("NoXml.vstpreset").replaceWithText ("<Parameters><PARAM id=\"inputGain\" value=\"-1\"/></Parameters>"));
    ASSERT_TRUE (presetDir.getChildFile ("Tiny.vstpreset").replaceWithText ("<?xml"));

    OVPresetPanel factoryPanel;
    // Factory rows keep the order given here, which puts NoXml on row 1, Tiny on row 2 and
    // Embedded on row 3.
    factoryPanel.init (processor.apvts, presetDir, juce::StringArray ("NoXml", "Tiny", "Embedded"));
    ASSERT_EQ (factoryPanel.getEntries()[3].name, "Embedded");
    EXPECT_TRUE (factoryPanel.getEntries()[3].isFactory);

    setValues (baseline);
    factoryPanel.listBoxItemClicked (1, guitest::makeMouseEvent (factoryPanel, {}));
    factoryPanel.listBoxItemClicked (2, guitest::makeMouseEvent (factoryPanel, {}));
    // Checked before Embedded is clicked, since its load would hide a change of inputGain made by
    // the first two.
    expectValues (baseline);

    factoryPanel.listBoxItemClicked (3, guitest::makeMouseEvent (factoryPanel, {}));
    expectValues ({ 7.0f, 3.0f, -7.5f, 4.0f });
}
} // namespace
