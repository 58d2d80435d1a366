/*
 * Drives the levelling view through its own buttons, drops and dialogs, then checks both the table
 * it shows and the files it leaves on disk. A test writes synthetic takes into a scratch folder,
 * opens the view, drops paths on it, and clicks buttons found by ID or caption. Clicks, measuring
 * and levelling complete while messages are served, so each step waits for a visible condition
 * before the next one relies on it. The table is read back as tab-separated text. The settings
 * belong to the fixture and outlive the view, which lets a test close and reopen it as a restart
 * would.
 */
#include "DesktopAtoms.h"
#include "LevellingTestFiles.h"
#include "TestHelpers.h"

#include "PluginProcessor.h"
#include "audiofiles/PendingFiles.h"
#include "standalone/levelling/OVLevellingView.h"

#include <gtest/gtest.h>

using namespace levelling_testing;

namespace
{
// Turns seconds into frames: a take of 6 seconds is 264600 frames long.
constexpr double rate = 44100.0;

// Creates the parent folder first, so a test can name "show/host.wav" without preparing "show".
// The generator ignores the channel number, so both channels of a stereo take carry the same
// signal.
juce::File writeTake (const juce::File& file, int channels, double seconds, float level)
{
    file.getParentDirectory().createDirectory();
    writeWav (file, channels, rate, (juce::int64) (seconds * rate), [level] (int, juce::int64 i)
              { return speechLike (i, rate, level); });
    return file;
}

/** The view as the app shows it, on a device manager with no device open. */
struct LevellingView : ::testing::Test
{
    LevellingView()
    {
        testing_support::makeWindowManagerAtoms();
        folder.createDirectory();
    }

    ~LevellingView() override
    {
        // The view goes before the folder does, so its files are not removed while it still works
        // on them.
        close();
        folder.deleteRecursively();
    }

    /** Opens the view in a window of its own, as the app does. */
    void open()
    {
        // A test that opens twice calls close() in between: the assignment alone would build the
        // new view while the old one still existed.
        view = std::make_unique<OVLevellingView> (live, devices, settings, muteInput);
        view->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        view->setVisible (true);
    }

    void close() { view.reset(); }

    /** The lines of the table, as "Copy results" gives them; the first one names the columns. */
    juce::StringArray rows() const { return juce::StringArray::fromLines (view->getResultsText()); }

    // Row 0 is the first take, so the line of column names is skipped; column numbers start at 1
    // and the split fields at 0. For example, cell (1, 1) reads the first field of rows()[2].
    juce::String cell (int row, int column) const { return juce::StringArray::fromTokens (rows()[row + 1], "\t", {})[column - 1]; }

    juce::Button& button (const juce::String& id) const
    {
        // Looks among the view's direct children by component ID, so a changed caption does not
        // break the lookup.
        auto* found = dynamic_cast<juce::Button*> (view->findChildWithID (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    /** Drops the paths on the view as a file manager does, and waits until every take found is measured. */
    void drop (const juce::StringArray& paths, int takesExpected)
    {
        // A drop only reaches a target that has accepted the drag, so the view is asked first.
        // These helpers return void because GoogleTest's ASSERT macros need it.
        ASSERT_TRUE (view->isInterestedInFileDrag (paths));
        view->filesDropped (paths, 10, 10);
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         {
            const auto lines = rows();

            // Three takes make four lines, the first being the column names. The count comes
            // first, since until it is right the loop below would be reading rows that are not
            // there yet.
            if (lines.size() != takesExpected + 1)
                return false;

            // A take that cannot be read counts as finished too: "unreadable" is neither of the
            // two texts waited on.
            for (int row = 0; row < takesExpected; ++row)
                if (cell (row, OVTakeTable::loudnessColumn).startsWith ("measuring") || cell (row, OVTakeTable::loudnessColumn) == "waiting")
                    return false;

            return true; }))
            << view->getResultsText();
    }

    void levelToTheEnd()
    {
        button ("Level").triggerClick();
        // The click is only posted, so levelling has not begun when triggerClick() returns.
        // Without this first wait, the second would be satisfied at once, before any work was
        // done.
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return view->isLevelling(); }));
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return ! view->isLevelling(); }));
    }

    /** The question the view asks, once it asks it. */
    juce::AlertWindow* question() const
    {
        // Stays null if no alert window appears before the wait gives up, so callers check it
        // before use.
        juce::AlertWindow* asked = nullptr;
        testing_support::pumpMessagesUntil ([&]
                                            { return (asked = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0))) != nullptr; });
        return asked;
    }

    static void answer (juce::AlertWindow& window, const juce::String& buttonText, bool forAll)
    {
        // The toggle is set before the button is clicked, because the click ends the dialog and
        // the answer is read then.
        for (auto* child : window.getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
                toggle->setToggleState (forAll, juce::dontSendNotification);

        for (auto* child : window.getChildren())
            if (auto* textButton = dynamic_cast<juce::TextButton*> (child); textButton != nullptr && textButton->getButtonText() == buttonText)
            {
                // A click arrives through the message queue, as a user's does. The view takes the
                // answer in the window's callback, which runs later still, just before the
                // window is deleted.
                const juce::Component::SafePointer<juce::Component> asked (&window);
                // Waiting for the window to be deleted also keeps the next question() from finding
                // this one again. The caller's reference is dead once this returns.
                textButton->triggerClick();
                ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                                 { return asked == nullptr; }));
                return;
            }

        FAIL() << "no button " << buttonText;
    }

    bool hasTemporaryFiles() const
    {
        // Searches subfolders as well, so leftovers inside "levelled" are found.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (levelling::PendingFiles::isTemporaryName (entry.getFile().getFileName()))
                return true;

        return false;
    }

    const juce::File folder = levelling_testing::uniqueScratchFolder ("volmira-view");
    VolmiraProcessor live;
    juce::AudioDeviceManager devices;
    juce::PropertySet settings;
    juce::Value muteInput { false };
    // Declared last, so it is destroyed before the processor, devices and settings it was built
    // with.
    std::unique_ptr<OVLevellingView> view;
};
} // namespace

TEST_F (LevellingView, LevelsDroppedTakesAndSaysWhatBecameOfEachTheCorruptOneIncluded)
{
    // The host is ten times the guest's amplitude, 20 dB apart, yet each must end at its own
    // target.
    writeTake (folder.getChildFile ("show/host.wav"), 2, 6.0, 0.2f);
    writeTake (folder.getChildFile ("show/guest.wav"), 1, 6.0, 0.02f);
    folder.getChildFile ("show/broken.wav").replaceWithText ("RIFF and nothing else");
    open();

    drop ({ folder.getChildFile ("show").getFullPathName() }, 3);
    EXPECT_TRUE (view->getCommandText().contains ("volmira-host render")) << view->getCommandText();

    // In a file manager's order; each measured, the broken one unreadable.
    EXPECT_EQ (cell (0, OVTakeTable::fileColumn), "broken.wav");
    EXPECT_EQ (cell (0, OVTakeTable::loudnessColumn), "unreadable");
    EXPECT_TRUE (cell (1, OVTakeTable::formatColumn).contains ("mono")) << rows()[2];
    EXPECT_TRUE (cell (2, OVTakeTable::loudnessColumn).endsWith (" LUFS")) << rows()[3];

    levelToTheEnd();

    EXPECT_FALSE (cell (0, OVTakeTable::resultColumn).isEmpty());
    // The prefix accepts -19.0 to -19.9; a result of -18.9 would fail.
    EXPECT_TRUE (cell (1, OVTakeTable::afterColumn).startsWith ("-19.")) << rows()[2]; // mono, to the podcast's -19
    EXPECT_TRUE (cell (2, OVTakeTable::afterColumn).startsWith ("-16.")) << rows()[3];
    EXPECT_TRUE (cell (2, OVTakeTable::resultColumn).contains ("staging")) << rows()[3];
    EXPECT_TRUE (folder.getChildFile ("show/levelled/host.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("show/levelled/guest.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("show/levelled/broken.wav").exists());
    EXPECT_FALSE (hasTemporaryFiles());
}

TEST_F (LevellingView, AsksBeforeAnOutputThatExistsIsReplacedAndTakesEachAnswer)
{
    const struct
    {
        const char* answer;
        bool forAll;
        const char* kept; // what the levelled folder then holds, besides the levelled takes
    } cases[] = {
        { "Replace", true, "" },
        { "Keep both", true, "a.wav,b.wav" },
        { "Skip", false, "a.wav,b.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Starts each pass from nothing, or the "a (2).wav" of "Keep both" would still be there
        // when "Skip" is checked. writeTake() creates the folder again.
        folder.deleteRecursively();
        const auto a = writeTake (folder.getChildFile ("a.wav"), 1, 1.0, 0.1f), b = writeTake (folder.getChildFile ("b.wav"), 1, 1.0, 0.1f);
        const auto levelled = folder.getChildFile ("levelled");
        levelled.createDirectory();

        for (const auto* name : { "a.wav", "b.wav" })
            levelled.getChildFile (name).replaceWithText ("the user's own");

        open();
        drop ({ a.getFullPathName(), b.getFullPathName() }, 2);
        button ("Level").triggerClick();

        // An answer for all settles both takes with one question; otherwise each of the two
        // existing outputs brings its own.
        for (int questions = 0; questions < (c.forAll ? 1 : 2); ++questions)
        {
            auto* asked = question();
            ASSERT_NE (asked, nullptr);
            answer (*asked, c.answer, c.forAll);
        }

        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        // Not levelling is also true before the work starts, so the first take must have left the
        // queue as well.
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return ! view->isLevelling() && ! rows()[1].contains ("queued"); }))
            << view->getResultsText();

        juce::StringArray untouched;

        // The name exists whether or not the file was replaced, so only its content tells whether
        // the user's file survived.
        for (const auto* name : { "a.wav", "b.wav" })
            if (levelled.getChildFile (name).loadFileAsString() == "the user's own")
                untouched.add (name);

        EXPECT_EQ (untouched.joinIntoString (","), c.kept);
        // Comparing two booleans checks both directions: the numbered copy must exist after "Keep
        // both" and must be absent after the other answers.
        EXPECT_EQ (levelled.getChildFile ("a (2).wav").existsAsFile(), juce::String (c.answer) == "Keep both");
        EXPECT_EQ (cell (0, OVTakeTable::resultColumn).startsWith ("skipped"), juce::String (c.answer) == "Skip") << rows()[1];
        close();
    }
}

TEST_F (LevellingView, CancelAndClosingMidwayLeaveNothingOfTheUnfinishedTakes)
{
    // Fifteen minutes of audio, so that levelling is still under way when the test interrupts it.
    const auto longTake = writeTake (folder.getChildFile ("long.wav"), 2, 900.0, 0.1f);

    for (const auto closing : { false, true })
    {
        SCOPED_TRACE (closing ? "closing the view" : "pressing Escape");
        open();
        drop ({ longTake.getFullPathName() }, 1);
        button ("Level").triggerClick();
        // A percentage in this column shows that the take is being processed, so the interruption
        // falls midway and not before the start.
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                         { return cell (0, OVTakeTable::afterColumn).endsWith (" %"); }));

        if (closing)
            close();
        else
        {
            EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                             { return ! view->isLevelling(); }));
            EXPECT_EQ (cell (0, OVTakeTable::resultColumn), "cancelled: nothing written");
            close();
        }

        // No messages are served after close(), so the view's destructor must itself have stopped
        // the work and removed the partial output by the time it returns.
        EXPECT_FALSE (folder.getChildFile ("levelled/long.wav").exists());
        EXPECT_FALSE (hasTemporaryFiles());
        EXPECT_FALSE (settings.containsKey (ov::unfinishedFoldersKey));
    }
}

TEST_F (LevellingView, RemembersTheChoicesForTheNextStart)
{
    writeTake (folder.getChildFile ("a.wav"), 2, 1.0, 0.1f);
    open();

    for (auto* child : view->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getItemText (0).startsWith ("Podcast"))
            box->setSelectedItemIndex (1); // broadcast

    for (auto* child : view->getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getButtonText() == "Speech rider")
            toggle->triggerClick();

    // The toggle's click is still in the message queue; closing at once would destroy the view
    // before it arrived.
    testing_support::pumpMessages (200);
    close();
    open();
    drop ({ folder.getChildFile ("a.wav").getFullPathName() }, 1);
    // The blank after -23 keeps a target such as -23.5 from matching.
    EXPECT_TRUE (view->getCommandText().contains ("--target-lufs -23 ")) << view->getCommandText();
    EXPECT_TRUE (view->getCommandText().contains ("--no-rider")) << view->getCommandText();
}

TEST_F (LevellingView, AddsTakesThroughTheFileChooser)
{
    // The accented letter and the dash check that a name outside ASCII survives the chooser and
    // the table.
    const auto take = writeTake (folder.getChildFile (juce::String::fromUTF8 ("Zoë – take 1.wav")), 2, 1.0, 0.1f);
    open();

    button ("Add files").triggerClick();
    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     {
        // The dialog is a window of its own, not a child of the view, so it is searched for by
        // type among the top-level windows.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if ((dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i))) != nullptr)
                return true;

        return false; }));

    auto* browser = dynamic_cast<juce::FileBrowserComponent*> (dialog->getContentComponent()->getChildComponent (0));

    for (auto* child : dialog->getContentComponent()->getChildren())
        if (auto* found = dynamic_cast<juce::FileBrowserComponent*> (child))
            browser = found;

    ASSERT_NE (browser, nullptr);
    browser->setRoot (folder);

    // The browser lists the folder on a thread of its own, and forgets a name given before the
    // list of the new folder arrives: the name is given again until the file is chosen, as a
    // user clicks it once it is listed, before pressing Open.
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     {
        if (browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == take)
            return true;

        // The name set here is checked on the next round, not in this one.
        browser->setFileName (take.getFileName());
        return false; }));

    juce::TextButton* openButton = nullptr;

    for (auto* child : dialog->getContentComponent()->getChildren())
        if (auto* textButton = dynamic_cast<juce::TextButton*> (child); textButton != nullptr && textButton->getButtonText() == "Open")
            openButton = textButton;

    // The dialog offers "Open" once it has found the file named in the folder it lists.
    ASSERT_NE (openButton, nullptr);
    // A disabled button ignores a triggered click, so the wait comes first.
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return openButton->isEnabled(); }));
    openButton->triggerClick();

    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return rows().size() == 2; }))
        << view->getResultsText();
    EXPECT_EQ (cell (0, OVTakeTable::fileColumn), take.getFileName());
}

TEST_F (LevellingView, ClosingWhileItAsksTakesTheQuestionAwayAndWritesNothing)
{
    const auto take = writeTake (folder.getChildFile ("a.wav"), 1, 1.0, 0.1f);
    folder.getChildFile ("levelled").createDirectory();
    folder.getChildFile ("levelled/a.wav").replaceWithText ("the user's own");
    open();
    drop ({ take.getFullPathName() }, 1);
    button ("Level").triggerClick();
    ASSERT_NE (question(), nullptr);

    // The view is destroyed with its question still open and unanswered. From here on rows() and
    // cell() must not be called, as they read through the view.
    close();
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([]
                                                     { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    // Neither answer may have been assumed: the file is not replaced, and no numbered copy appears
    // beside it.
    EXPECT_EQ (folder.getChildFile ("levelled/a.wav").loadFileAsString(), "the user's own");
    EXPECT_FALSE (folder.getChildFile ("levelled/a (2).wav").exists());
}
