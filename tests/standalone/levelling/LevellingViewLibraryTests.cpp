/*
 * Tests what works behind the levelling view, without the view: saved choices, the search for
 * audio files, output names, error wording, the shell command and the batch that renders. Files
 * become OVTake objects, OVOutputPlan settles where their outputs go, and OVLevellingBatch levels
 * what takeFiles returns. The tests wait for a batch by pumping messages, then read its results
 * from the same OVTake objects, which they share with it. The tests that touch files work in a
 * ScratchFolder that is deleted when they end.
 */
#include "LevellingTestFiles.h"
#include "LevellingTestSystem.h"
#include "TestHelpers.h"

#include "audiofiles/AudioFileReader.h"
#include "audiofiles/FileError.h"
#include "audiofiles/PendingFiles.h"
#include "audiofiles/SystemFiles.h"
#include "standalone/levelling/OVEquivalentCommand.h"
#include "standalone/levelling/OVLevellingBatch.h"
#include "standalone/levelling/OVOutputPlan.h"
#include "standalone/levelling/OVTakeCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace levelling_testing;

namespace
{
constexpr double rate = 48000.0;

// The tests declare it before whatever works in it, so it is destroyed last and the folder
// outlives the batches that write there.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    // Initialised before the constructor's body runs, which then creates the folder.
    const juce::File folder = levelling_testing::uniqueScratchFolder ("volmira-levelling");
};

// Makes the parent folders as well, so a path such as other/two.wav needs no preparation, and
// returns the file so that calls can stand inside takesOf. At 48000 Hz, 8 s become 384000 frames,
// with the same samples on each channel.
juce::File writeTake (const juce::File& file, int channels, double seconds, float level)
{
    file.getParentDirectory().createDirectory();
    writeWav (file, channels, rate, (juce::int64) (seconds * rate), [level] (int, juce::int64 i)
              { return speechLike (i, rate, level); });
    return file;
}

// The pointers are shared so that a test can keep the takes and see in them what the batch
// reports.
std::vector<std::shared_ptr<OVTake>> takesOf (std::initializer_list<juce::File> files)
{
    std::vector<std::shared_ptr<OVTake>> takes;

    for (const auto& file : files)
        takes.push_back (std::make_shared<OVTake> (file));

    return takes;
}

// ASSERT_TRUE needs a function that returns void, and on a timeout it leaves only this helper: the
// failure is recorded, but the calling test goes on.
void levelToTheEnd (OVLevellingBatch& batch)
{
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return batch.isFinished(); }));
}

/** The largest difference between two files' samples, or -1 when their shapes differ. */
double largestDifference (const juce::File& a, const juce::File& b)
{
    levelling::AudioFileReader first (a, "a"), second (b, "b");

    // Equal shapes are settled first, because the loops below index both buffers by the size of
    // the first one.
    if (first.getNumChannels() != second.getNumChannels() || first.getLength() != second.getLength())
        return -1.0;

    // Both files are held in memory whole, which suits takes of a few seconds.
    juce::AudioBuffer<float> one (first.getNumChannels(), (int) first.getLength()), other (one.getNumChannels(), one.getNumSamples());
    first.read (one, one.getNumSamples());
    second.read (other, other.getNumSamples());
    double largest = 0.0;

    for (int channel = 0; channel < one.getNumChannels(); ++channel)
        for (int i = 0; i < one.getNumSamples(); ++i)
            largest = std::max (largest, (double) std::abs (one.getSample (channel, i) - other.getSample (channel, i)));

    return largest;
}

// Searches subfolders too but follows no links, so a link to a parent folder cannot make it run in
// circles.
bool hasTemporaryFiles (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (levelling::PendingFiles::isTemporaryName (entry.getFile().getFileName()))
            return true;

    return false;
}
} // namespace

//==============================================================================
TEST (AppLevellingChoices, ComeBackFromTheSettingsAsTheyWereSaved)
{
    juce::PropertySet settings;
    OVLevellingChoices chosen;
    chosen.targetId = ov::customTargetId;
    chosen.customLufs = -18.5;
    chosen.customCeilingDb = -2.0;
    chosen.rider = false;
    chosen.presetName = "Voice";
    chosen.besideInputs = false;
    chosen.outputFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("out");
    chosen.container = levelling::Container::flac;
    chosen.save (settings);

    // Loads from the same PropertySet that was saved to, so a key that save and load spelled
    // differently would show up below.
    const auto loaded = OVLevellingChoices::load (settings);
    EXPECT_EQ (loaded.targetId, chosen.targetId);
    EXPECT_EQ (loaded.customLufs, -18.5);
    EXPECT_EQ (loaded.customCeilingDb, -2.0);
    EXPECT_FALSE (loaded.rider);
    EXPECT_EQ (loaded.presetName, "Voice");
    EXPECT_FALSE (loaded.besideInputs);
    EXPECT_EQ (loaded.outputFolder, chosen.outputFolder);
    EXPECT_EQ (loaded.container, levelling::Container::flac);
    // A custom target holds for one channel just as it was entered, without the lower mono value
    // that the podcast target has.
    EXPECT_EQ (loaded.targetLufsFor (1), -18.5);
    EXPECT_EQ (loaded.ceilingDb(), -2.0);
}

TEST (AppLevellingChoices, TakeTheDefaultForAnyValueAnEditedSettingsFileSpoils)
{
    // Each row spoils one key: an unknown name, text that is no number, a number beyond a double's
    // range (1e400), numbers out of range, or a path that is not absolute.
    const struct
    {
        const char* key;
        const char* value;
    } spoiled[] = {
        { "levellingTarget", "louder" },
        { "levellingCustomLufs", "nan" },
        { "levellingCustomLufs", "1e400" },
        { "levellingCustomLufs", "-300" },
        { "levellingCustomLufs", "abc" },
        { "levellingCustomCeiling", "+6" },
        { "levellingOutputFolder", "relative/folder" },
        { "levellingFormat", "exe" },
    };

    const OVLevellingChoices defaults;

    for (const auto& value : spoiled)
    {
        // Names the row in a failure's message, since the checks are the same for all rows.
        SCOPED_TRACE (juce::String (value.key) + " = " + value.value);
        juce::PropertySet settings;
        // Stored as false for each row, so the true expected below can only come from load falling
        // back, not from the stored value.
        settings.setValue ("levellingBesideInputs", false);
        settings.setValue (value.key, value.value);
        const auto loaded = OVLevellingChoices::load (settings);

        EXPECT_EQ (loaded.targetId, defaults.targetId);
        EXPECT_EQ (loaded.customLufs, defaults.customLufs);
        EXPECT_EQ (loaded.customCeilingDb, defaults.customCeilingDb);
        EXPECT_FALSE (loaded.container.has_value());
        EXPECT_TRUE (loaded.besideInputs); // no folder to put them in
    }
}

TEST (AppLevellingChoices, PodcastsDeliverMonoThreeLoudnessUnitsBelowStereo)
{
    // The same signal on two channels measures about 3 LU louder than on one (10 log10 of 2), so
    // -19 for mono matches -16 for stereo. The broadcast target makes no such allowance: one
    // channel gets -23.
    OVLevellingChoices choices;
    EXPECT_EQ (choices.targetLufsFor (2), -16.0);
    EXPECT_EQ (choices.targetLufsFor (1), -19.0);
    choices.targetId = "broadcast";
    EXPECT_EQ (choices.targetLufsFor (1), -23.0);
    EXPECT_EQ (choices.ceilingDb(), -1.0);
}

//==============================================================================
TEST (AppLevellingCollector, FindsTheAudioInFoldersButNotInTheViewsOwnOutputs)
{
    ScratchFolder scratch;
    const auto& root = scratch.folder;
    const auto chosenOutputs = root.getChildFile ("deliveries");

    // The paths cover the cases one by one: an extension in capitals, a file that is no audio, a
    // temporary name, the view's own output folder, a subfolder, a hidden folder, the chosen
    // output folder, and a file outside the searched folder. They are empty files, so only names
    // and places can decide here.
    for (const auto* path : { "show/a.wav", "show/b.FLAC", "show/notes.txt", "show/.a.wav.0123456789abcdef.part", "show/levelled/a.wav", "show/part 2/c.mp3", "show/.hidden/d.wav", "deliveries/a.wav", "elsewhere/e.ogg" })
        root.getChildFile (path).create();

    juce::File (root.getChildFile ("show/part 2/loop")).createSymbolicLink (root.getChildFile ("show"), true);

    const std::atomic<bool> notCancelled { false };
    // The third path was never created and the fourth is relative, so neither adds anything to the
    // four files expected.
    const auto found = ov::collectAudioFiles ({ root.getChildFile ("show").getFullPathName(), root.getChildFile ("elsewhere/e.ogg").getFullPathName(), root.getChildFile ("elsewhere/notes.txt").getFullPathName(), "relative.wav" },
                                              { chosenOutputs },
                                              "levelled",
                                              100,
                                              notCancelled);

    juce::StringArray names;

    for (const auto& file : found)
        names.add (file.getRelativePathFrom (root));

    // A file named directly stays whatever it is, so that the view can say why it is no take;
    // one that does not exist does not.
    EXPECT_EQ (names.joinIntoString (","), juce::String ("show/a.wav,show/b.FLAC,show/part 2/c.mp3,elsewhere/e.ogg").replace ("/", juce::File::getSeparatorString()));

    // Four files under the root would qualify, so a result of two shows that the limit cut the
    // search short.
    const auto limited = ov::collectAudioFiles ({ root.getFullPathName() }, { chosenOutputs }, "levelled", 2, notCancelled);
    EXPECT_EQ (limited.size(), 2);

    // The flag is already set when the search begins, so even files that qualify must not be
    // returned.
    const std::atomic<bool> cancelled { true };
    EXPECT_TRUE (ov::collectAudioFiles ({ root.getFullPathName() }, {}, "levelled", 100, cancelled).isEmpty());
}

//==============================================================================
TEST (AppLevellingOutputPlan, AsksAboutEachOutputThatExistsAndNeverReplacesAnInput)
{
    ScratchFolder scratch;
    const auto one = scratch.folder.getChildFile ("one.wav"), two = scratch.folder.getChildFile ("two.wav"), three = scratch.folder.getChildFile ("three.wav");
    // Shares its name with two.wav but lies in another folder; the last part of the test sends
    // both to one folder.
    const auto other = scratch.folder.getChildFile ("other/two.wav");

    for (const auto& file : { one, two, three, other })
        writeTake (file, 1, 0.1, 0.1f);

    scratch.folder.getChildFile ("levelled").createDirectory();

    // These make each of the three outputs exist beforehand. The extra "three (2).wav" forces
    // keepBoth on to the next free number, 3.
    for (const auto* name : { "one.wav", "two.wav", "three.wav", "three (2).wav" })
        scratch.folder.getChildFile ("levelled").getChildFile (name).create();

    struct Case
    {
        const char* name;
        OVOutputPlan::Answer answer;
        bool forAll;
        const char* outputs; // of one, two and three; "-" for skipped
        // How often the plan has to ask: once when the answer is given for all, three times when
        // each output is answered singly.
        int questions;
    } cases[] = {
        { "replace for all", OVOutputPlan::Answer::replace, true, "one.wav,two.wav,three.wav", 1 },
        { "keep both for all", OVOutputPlan::Answer::keepBoth, true, "one (2).wav,two (2).wav,three (3).wav", 1 },
        { "skip each", OVOutputPlan::Answer::skip, false, "-,-,-", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OVOutputPlan plan (takesOf ({ one, two, three }), OVLevellingChoices {});
        auto questions = 0;

        // The plan returns null once nothing is left to ask. The question is read before answer is
        // called, because answering moves the plan on to the next one.
        while (const auto* question = plan.question())
        {
            EXPECT_TRUE (question->output.exists());
            ++questions;
            plan.answer (c.answer, c.forAll);
        }

        EXPECT_EQ (questions, c.questions);
        juce::StringArray outputs;
        const auto files = plan.takeFiles();

        for (const auto& file : files)
        {
            outputs.add (file.output.getFileName());
            // Permission to overwrite must come only from the answer to replace; a file kept
            // beside the old one has a new name and needs none.
            EXPECT_EQ (file.mayReplace, c.answer == OVOutputPlan::Answer::replace);
        }

        // Skipped takes are missing from the list, so dashes fill it up to three: skipping them
        // all gives "-,-,-".
        while (outputs.size() < 3)
            outputs.add ("-");

        EXPECT_EQ (outputs.joinIntoString (","), c.outputs);
    }

    // Into the inputs' own folder, under their own names: each output would be its input, and two
    // inputs of one name from two folders would meet. Nothing is asked, nothing is an input.
    OVLevellingChoices intoTheirFolder;
    // Here one.wav and two.wav would land on themselves and become "one (2).wav" and "two
    // (2).wav". The other folder's two.wav finds "two (2).wav" already promised, though not yet on
    // the disk, and gets "two (3).wav".
    intoTheirFolder.besideInputs = false;
    intoTheirFolder.outputFolder = scratch.folder;
    OVOutputPlan plan (takesOf ({ one, two, other }), intoTheirFolder);
    EXPECT_EQ (plan.question(), nullptr);
    juce::StringArray outputs;

    for (const auto& file : plan.takeFiles())
    {
        outputs.add (file.output.getFileName());
        EXPECT_FALSE (file.output.exists());
        EXPECT_FALSE (file.mayReplace);
    }

    EXPECT_EQ (outputs.joinIntoString (","), "one (2).wav,two (2).wav,two (3).wav");
}

//==============================================================================
TEST (AppLevellingErrors, SayWhatWentWrongInPlainWords)
{
    // The first three messages are reworded, the fourth only loses the prefix with the file's
    // name, and the last, which matches no known pattern, comes back unchanged.
    const struct
    {
        const char* message;
        const char* said;
    } cases[] = {
        { "cannot read notes.wav: not a .wav, .aif, .aiff, .flac, .ogg, .opus or .mp3 file", "not an audio file" },
        { "cannot write a.wav: No space left on device", "the disk is full: nothing written" },
        { "cannot write a.wav: it already exists (--force replaces it)", "a file of its name appeared meanwhile, and was kept: nothing written" },
        { "cannot read a.wav: the file holds less audio than its header declares", "the file holds less audio than its header declares" },
        { "something else entirely", "something else entirely" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ov::plainWordsFor (c.message, { "a.wav", "notes.wav" }), c.said);
}

TEST (AppLevellingCommand, QuotesWhatTheShellWouldSplitAndWritesNumbersAsTheToolReadsThem)
{
    EXPECT_EQ (ov::quotedForPosixShell ("/home/me/take.wav"), "/home/me/take.wav");
    // Single quotes cannot contain a single quote in a POSIX shell, so the text closes them, adds
    // an escaped quote and opens them again.
    EXPECT_EQ (ov::quotedForPosixShell (juce::String::fromUTF8 ("/home/me/Zoë's take.wav")), juce::String::fromUTF8 ("'/home/me/Zoë'\\''s take.wav'"));
    // Inside single quotes the shell expands neither $( ) nor ~, so the name arrives as it is.
    EXPECT_EQ (ov::quotedForPosixShell ("$(rm -rf ~)"), "'$(rm -rf ~)'");

    // cmd.exe and the C runtime: a trailing backslash must not escape the closing quote, nor may
    // cmd.exe expand a %NAME% that a file name holds.
    EXPECT_EQ (ov::quotedForWindowsShell ("C:\\Takes\\take.wav"), "C:\\Takes\\take.wav");
    EXPECT_EQ (ov::quotedForWindowsShell ("C:\\My Takes\\"), "\"C:\\My Takes\\\\\"");
    // Each percent sign stands outside the quotes behind a caret, and the quotes open again after
    // it; the C runtime joins the pieces into one argument.
    EXPECT_EQ (ov::quotedForWindowsShell ("C:\\50%PATH%.wav"), "\"C:\\50\"^%\"PATH\"^%\".wav\"");
    // The inner quotes become \" and the backslash that stands before the second one is doubled,
    // which makes three backslashes in a row there.
    EXPECT_EQ (ov::quotedForWindowsShell ("say \"hi\\\".wav"), "\"say \\\"hi\\\\\\\".wav\"");
    EXPECT_EQ (ov::commandNumber (-16.0), "-16");
    EXPECT_EQ (ov::commandNumber (-18.5), "-18.5");
    // As a double, the float is about -2.29999995; the command has to show the -2.3 that was
    // meant.
    EXPECT_EQ (ov::commandNumber ((float) -2.3), "-2.3");
    // A value that rounds to zero loses its sign, so no "-0" is written.
    EXPECT_EQ (ov::commandNumber (-0.001), "0");
}

//==============================================================================
TEST (AppLevellingBatch, LevelsEachTakeToItsTargetAndReportsTheOneItCannotRead)
{
    ScratchFolder scratch;
    const auto stereo = writeTake (scratch.folder.getChildFile ("stereo take.wav"), 2, 8.0, 0.05f);
    const auto mono = writeTake (scratch.folder.getChildFile ("mono.wav"), 1, 8.0, 0.3f);
    const auto corrupt = scratch.folder.getChildFile ("corrupt.wav");
    // Begins like a WAV file but has no valid header after that, so it passes by its name and
    // fails only when it is opened.
    corrupt.replaceWithText ("RIFF this is no audio at all");

    const auto takes = takesOf ({ stereo, corrupt, mono });
    OVOutputPlan plan (takes, OVLevellingChoices {});
    // No levelled folder exists yet, so there is nothing to ask about and the plan can be used at
    // once.
    ASSERT_EQ (plan.question(), nullptr);

    OVLevellingBatch batch (plan.takeFiles(), OVLevellingChoices {}, OVRenderSettings {}, 2);
    levelToTheEnd (batch);

    ASSERT_EQ (takes[0]->levelled.load(), OVTake::Levelled::done) << takes[0]->levelError;
    EXPECT_EQ (takes[1]->levelled.load(), OVTake::Levelled::failed);
    ASSERT_EQ (takes[2]->levelled.load(), OVTake::Levelled::done) << takes[2]->levelError;
    // The error is expected without the file's name in it.
    EXPECT_FALSE (takes[1]->levelError.contains ("corrupt.wav")) << takes[1]->levelError;
    EXPECT_FALSE (scratch.folder.getChildFile ("levelled/corrupt.wav").exists());
    // The stereo take aims at -16 and the mono one at -19, the default target's values for two
    // channels and for one, within half a unit.
    EXPECT_NEAR (takes[0]->report->after.integratedLufs, -16.0, 0.5);
    EXPECT_NEAR (takes[2]->report->after.integratedLufs, -19.0, 0.5);
    EXPECT_LE (takes[0]->report->after.truePeakDb, -1.0 + 0.05);
    // The take that failed counts as done too; otherwise the progress would stop short of 1.
    EXPECT_DOUBLE_EQ (batch.fractionDone(), 1.0);
    EXPECT_FALSE (hasTemporaryFiles (scratch.folder));
}

// libsndfile closes what it was given to read a file that is no audio. The batch's other
// threads open takes meanwhile, and the system may give one of them the number or handle just
// freed: that file must never be the one that a refusal closes.
TEST (AppLevellingBatch, ATakeThatIsNoAudioClosesNoFileThatAnotherThreadHasOpen)
{
    ScratchFolder scratch;
    const auto notAudio = scratch.folder.getChildFile ("notes.wav");
    const auto other = scratch.folder.getChildFile ("other.txt");
    notAudio.replaceWithText ("RIFF but no audio at all");
    other.replaceWithText ("a file that another thread reads");

    // Both threads use these while the reader runs, so they are atomic.
    std::atomic<bool> done { false };
    std::atomic<int> openings { 0 }, lost { 0 };
    // Opens, reads and closes one file over and over, so that it is likely to be given a number
    // that a refusal has just freed.
    std::thread reader ([&]
                        {
        char bytes[64];

        while (! done.load())
        {
            const auto descriptor = levelling::files::openRegularForReading (other);

            // The file exists throughout, so an opening that fails counts as a loss as well.
            if (descriptor < 0)
            {
                ++lost;
                continue;
            }

            ++openings;

            // The 50 reads hold the file open for a while, in which a stray close would strike it.
            // The file's 32 bytes fit the buffer, so one read from offset 0 returns its whole
            // size.
            for (int i = 0; i < 50; ++i)
                if (levelling::files::readAt (descriptor, bytes, sizeof (bytes), 0) != other.getSize())
                    ++lost;

            // A close that fails means that the descriptor was no longer open.
            if (levelling::files::close (descriptor) != 0)
                ++lost;
        } });

    int refusals = 0, attempts = 0;

    // Runs for at least 2000 refusals and goes on until the reader has opened its file 200 times,
    // so that a reader scheduled late still overlaps with enough of them.
    for (; attempts < 2000 || openings.load() < 200; ++attempts)
    {
        try
        {
            levelling::AudioFileReader refused (notAudio, "notes.wav");
        }
        catch (const levelling::FileError&)
        {
            ++refusals;
        }
    }

    // The reader uses this function's variables, so it is joined before they go out of scope and
    // before its count is judged.
    done.store (true);
    reader.join();
    EXPECT_EQ (refusals, attempts);
    EXPECT_EQ (lost.load(), 0) << "in " << openings.load() << " openings beside " << attempts << " refusals";
}

TEST (AppLevellingBatch, CancelledMidwayLeavesNothingOfTheTakeOnTheDisk)
{
    // Ten minutes of audio leave time for the cancellation to arrive while the take is still being
    // levelled.
    ScratchFolder scratch;
    const auto longTake = writeTake (scratch.folder.getChildFile ("long.wav"), 2, 600.0, 0.1f);
    const auto takes = takesOf ({ longTake, writeTake (scratch.folder.getChildFile ("next.wav"), 2, 1.0, 0.1f) });
    OVLevellingBatch batch (OVOutputPlan (takes, {}).takeFiles(), {}, {}, 1);

    // Progress above zero shows that work on the take has begun; cancelling sooner would not test
    // an unfinished output.
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&]
                                                     { return takes[0]->levelProgress.load() > 0.0f; }));
    batch.cancel();
    // Cancelling only asks the batch to stop, so the states are read after it reports that it has
    // finished.
    levelToTheEnd (batch);

    EXPECT_EQ (takes[0]->levelled.load(), OVTake::Levelled::cancelled);
    EXPECT_EQ (takes[1]->levelled.load(), OVTake::Levelled::cancelled);
    EXPECT_FALSE (hasTemporaryFiles (scratch.folder));
    EXPECT_FALSE (scratch.folder.getChildFile ("levelled/long.wav").exists());
}

TEST (AppLevellingBatch, TheNextStartClearsWhatABatchThatWasKilledLeftBehind)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile ("levelled");
    folder.createDirectory();
    // The leading dot, the 16 hexadecimal digits and the .part ending mark a temporary name. The
    // other file has the ending alone and must survive.
    const auto leftover = folder.getChildFile (".take.wav.0123456789abcdef.part");
    const auto someoneElses = folder.getChildFile ("take.wav.part");
    leftover.replaceWithText ("half a render");
    someoneElses.replaceWithText ("not ours");

    juce::PropertySet settings;
    // The setting holds one folder per line. The relative entry and the folder that does not exist
    // must not keep the first from being cleared.
    settings.setValue (ov::unfinishedFoldersKey, folder.getFullPathName() + "\nrelative\n" + scratch.folder.getChildFile ("gone").getFullPathName());
    ov::clearUnfinishedBatches (settings);

    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (someoneElses.exists());
    // The list is dropped once it has been dealt with, so a later start does not go through it
    // again.
    EXPECT_FALSE (settings.containsKey (ov::unfinishedFoldersKey));
}

#if defined(VOLMIRA_HOST_TOOL)
TEST (AppLevellingBatch, WritesTheSameBytesAsTheCommandItShows)
{
    ScratchFolder scratch;
    // Has to live as long as the commands run, because they find the bundle through the
    // environment it sets.
    const ToolInstallation installation (juce::File (VOLMIRA_VST3_BUNDLE_PATH), scratch.folder.getChildFile ("home"));
    ASSERT_TRUE (installation.isInstalled());

    // A name of letters beyond Windows' ANSI code page, which only the system's wide calls keep.
    const auto interview = juce::String::fromUTF8 ("Zoë's interview – Łódź");
    const auto takes = takesOf ({ writeTake (scratch.folder.getChildFile ("in/" + interview + ".wav"), 2, 6.0, 0.03f),
                                  writeTake (scratch.folder.getChildFile ("in/mono.wav"), 1, 6.0, 0.2f) });

    for (auto& take : takes)
        ov::measureTake (*take);

    OVRenderSettings settings;
    // Fractions, because these values must survive being written as text in the command; a digit
    // lost there would change the rendered bytes.
    settings.parameters = { { "lookahead", 7.5f }, { "sensitivity", 7.0f }, { "inputGain", -2.5f }, { "outputVolume", -1.3f } };

    for (const auto rider : { true, false })
    {
        SCOPED_TRACE (rider ? "with the rider" : "without the rider");
        OVLevellingChoices choices;
        choices.rider = rider;
        choices.container = levelling::Container::flac;
        choices.besideInputs = false;
        choices.outputFolder = scratch.folder.getChildFile (rider ? "app" : "app-plain");

        OVLevellingBatch batch (OVOutputPlan (takes, choices).takeFiles(), choices, settings, 2);
        levelToTheEnd (batch);

        // The same takes and choices go to a second folder, so that the tool's files lie beside
        // the batch's for comparison and neither plan meets existing outputs.
        choices.outputFolder = scratch.folder.getChildFile (rider ? "tool" : "tool-plain");
        const auto commands = ovEquivalentCommands (OVOutputPlan (takes, choices).takeFiles(), choices, settings, 2);
        ASSERT_EQ (commands.size(), 2); // the stereo take and the mono one have targets of their own

        for (const auto& command : commands)
        {
            ASSERT_TRUE (command.startsWith ("volmira-host render ")) << command;
            juce::String output;
            // Puts the quoted path of the tool under test in place of the command's first word;
            // the rest runs just as it is shown to the user.
            const auto tool = ov::quotedForShell (juce::File (VOLMIRA_HOST_TOOL).getFullPathName());
            EXPECT_EQ (runShellCommand (tool + command.fromFirstOccurrenceOf ("volmira-host", false, false), 120000, output), 0)
                << command << "\n"
                << output;
        }

        for (const auto& name : { interview + ".flac", juce::String ("mono.flac") })
        {
            const auto fromTheApp = scratch.folder.getChildFile (rider ? "app" : "app-plain").getChildFile (name);
            const auto fromTheTool = scratch.folder.getChildFile (rider ? "tool" : "tool-plain").getChildFile (name);
            // Checked first because two missing files would both give empty blocks, which compare
            // as equal.
            ASSERT_TRUE (fromTheApp.existsAsFile()) << name;
            // The message is built only on failure, so the audio is decoded and compared only
            // then; -1 in it means that the channels or lengths differ.
            EXPECT_TRUE (bytesOf (fromTheApp) == bytesOf (fromTheTool)) << name << ": the audio differs by up to " << largestDifference (fromTheApp, fromTheTool);
        }
    }
}
#endif
