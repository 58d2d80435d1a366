// The app's levelling window as a user meets it: opened from "Level files..." in the main
// window's title bar, takes dropped on it from a file manager, its keys pressed, its table copied
// to the clipboard, a levelled take heard through JACK. It writes the files the volmira-host
// command writes, and a batch stopped any way at all leaves nothing half-written behind.

#include "DropDriver.h"
#include "StandaloneAppFixture.h"
#include "WavFiles.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace
{
using namespace standalone;
using namespace std::chrono_literals;

const std::string levellingTitle = "Volmira - Level files";

// The levelling view's layout (OVLevellingView::resized, OVTakeTable, OVWaveformView) in the
// window's own pixels: with its native title bar, the window is all view.
constexpr int viewMargin = 8;
constexpr Point viewMarginPoint { 3, 300 }; // left of the table, where no control is
constexpr Point tableDropPoint { 500, 200 };
constexpr int tableTop = 38; // under the margin, the row of buttons and a gap
constexpr int tableHeaderHeight = 28, tableRowHeight = 22;
constexpr int waveformHeight = 150, stopButtonWidth = 55, stopButtonGap = 6;
constexpr int laneGap = 8, laneHeaderHeight = 18;

Point rowCentre (int row)
{
    return { 300, tableTop + tableHeaderHeight + tableRowHeight * row + tableRowHeight / 2 };
}

/** A point in the waveform of the "After" lane, the lower of the two, at a share of the take. */
Point afterLanePoint (WindowSize window, double share)
{
    const auto waveformTop = window.height - viewMargin - waveformHeight;
    const auto waveformWidth = window.width - 2 * viewMargin - stopButtonWidth - stopButtonGap;
    const auto laneHeight = (waveformHeight - laneGap) / 2;
    const auto laneTop = waveformTop + waveformHeight - laneHeight;
    return { viewMargin + (int) (share * waveformWidth), laneTop + laneHeaderHeight + (laneHeight - laneHeaderHeight) / 2 };
}

// The editor's background between its sections, where a click in the live view changes nothing.
constexpr Point editorBackground { 254, 100 };

// The table as the view copies it: a line of headings, then a line per take, tab-separated.
const std::vector<std::string> headings { "File", "Length", "Format", "Loudness", "True peak", "After", "Peak after", "Result" };

enum Column
{
    fileColumn,
    lengthColumn,
    formatColumn,
    loudnessColumn,
    truePeakColumn,
    afterColumn,
    peakAfterColumn,
    resultColumn
};

struct Table
{
    std::string text;
    std::vector<std::vector<std::string>> lines;

    size_t numTakes() const { return lines.empty() ? 0 : lines.size() - 1; }

    /** The take's row, counted from 0 under the headings, or -1. */
    int rowOf (const std::string& file) const
    {
        for (size_t line = 1; line < lines.size(); ++line)
            if (lines[line][fileColumn] == file)
                return (int) line - 1;

        return -1;
    }

    /** A cell of the take's row, or "(no row)". */
    std::string cell (const std::string& file, Column column) const
    {
        const auto row = rowOf (file);
        return row < 0 ? "(no row)" : lines[(size_t) row + 1][column];
    }

    /** Whether the take's "After" says its loudness as written: while it is levelled, the cell
        says how far it has got. */
    bool isLevelled (const std::string& file) const
    {
        const auto after = cell (file, afterColumn);
        return after.size() > 5 && after.compare (after.size() - 5, 5, " LUFS") == 0;
    }

    bool allMeasured() const
    {
        for (size_t line = 1; line < lines.size(); ++line)
            if (lines[line][loudnessColumn] == "waiting" || lines[line][loudnessColumn].rfind ("measuring", 0) == 0)
                return false;

        return true;
    }
};

Table parseTable (const std::string& text)
{
    Table table { text, {} };
    std::istringstream lines (text);

    for (std::string line; std::getline (lines, line);)
    {
        std::vector<std::string> cells;
        size_t start = 0;

        for (auto tab = line.find ('\t'); tab != std::string::npos; tab = line.find ('\t', start))
        {
            cells.push_back (line.substr (start, tab - start));
            start = tab + 1;
        }

        cells.push_back (line.substr (start));
        cells.resize (std::max (cells.size(), headings.size()));
        table.lines.push_back (cells);
    }

    return table;
}

/** The number a cell starts with, such as -16.0 of "-16.0 LUFS". */
std::optional<double> leadingNumber (const std::string& cell)
{
    char* end = nullptr;
    const auto value = std::strtod (cell.c_str(), &end);
    return end == cell.c_str() ? std::nullopt : std::optional<double> (value);
}

/** A name the levelling library gives the temporary file it writes beside a target:
    ".<target's name>.<16 hex digits>.part". */
bool isTemporaryName (const std::string& name)
{
    static const std::regex temporary (R"(^\..+\.[0-9a-f]{16}\.part$)");
    return std::regex_match (name, temporary);
}

std::vector<std::filesystem::path> temporaryFilesIn (const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;

    for (std::filesystem::directory_iterator entry (folder, error), end; ! error && entry != end; entry.increment (error))
        if (isTemporaryName (entry->path().filename().string()))
            found.push_back (entry->path());

    return found;
}

std::string namesOf (const std::vector<std::filesystem::path>& files)
{
    std::string names;

    for (const auto& file : files)
        names += " " + file.filename().string();

    return names.empty() ? " (none)" : names;
}

/** A take of speech-like bursts; its 3-second phrase is made once and repeated, so that a long
    take is written in moments. */
void writeTake (const std::filesystem::path& file, int channels, double seconds, float level)
{
    std::filesystem::create_directories (file.parent_path());
    const auto period = (std::int64_t) (3.0 * sampleRate);
    std::vector<float> phrase ((size_t) period);

    for (std::int64_t i = 0; i < period; ++i)
        phrase[(size_t) i] = speechLike (i, sampleRate, level);

    ASSERT_TRUE (writeWav (file, channels, sampleRate, (std::int64_t) (seconds * sampleRate), [&] (int, std::int64_t frame)
                           { return phrase[(size_t) (frame % period)]; }))
        << file;
}

std::string bytesOf (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

double meanSquare (const std::vector<float>& samples, SampleRange range)
{
    double sum = 0.0;

    for (auto i = range.begin; i < range.end; ++i)
        sum += (double) samples[i] * samples[i];

    return sum / (double) (range.end - range.begin);
}

/** The fundamental of a voiced sound between 80 and 300 Hz, in Hz: the lag of the strongest
    autocorrelation there. */
double pitchOf (const std::vector<float>& samples, SampleRange range)
{
    const auto shortest = (std::size_t) (sampleRate / 300.0), longest = (std::size_t) (sampleRate / 80.0);
    auto bestLag = shortest;
    auto best = -1.0;

    for (auto lag = shortest; lag <= longest; ++lag)
    {
        double sum = 0.0;

        for (auto i = range.begin; i + lag < range.end; ++i)
            sum += (double) samples[i] * samples[i + lag];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    return sampleRate / (double) bestLag;
}

class StandaloneLevelling : public StandaloneAppFixture
{
protected:
    StandaloneLevelling()
        : driver (display.getName(), scratch.getPath())
    {
    }

    std::optional<WindowId> findLevellingWindow (Subprocess& app)
    {
        for (const auto window : x11.findWindowsOf (app.getPid()))
            if (x11.getTitle (window) == levellingTitle)
                return window;

        return {};
    }

    /** Clicks "Level files..." in the main window's title bar, as often as it takes, and waits for
        the window it opens. */
    std::optional<WindowId> openLevellingWindow (Subprocess& app, WindowId mainWindow)
    {
        std::optional<WindowId> levelling;
        const auto opened = [&]
        {
            levelling = findLevellingWindow (app);
            return levelling.has_value() || ! app.isRunning();
        };

        for (const auto givingUp = std::chrono::steady_clock::now() + startTimeout; ! levelling.has_value() && app.isRunning() && std::chrono::steady_clock::now() < givingUp;)
        {
            desktop.bringToFront (mainWindow);

            if (! x11.click (mainWindow, levelFilesButtonCentre.x, levelFilesButtonCentre.y))
                return {};

            desktop.waitWaking (opened, 5s, { mainWindow });
        }

        return levelling;
    }

    /** Gives the levelling view the keyboard's focus: its window to the front, as a window
        manager brings it, and a click on the view's margin, where no control is. */
    void focusView (WindowId window)
    {
        desktop.bringToFront (window);
        x11.click (window, viewMarginPoint.x, viewMarginPoint.y);
    }

    void pressInView (WindowId window, const std::vector<std::string>& keys)
    {
        focusView (window);
        ASSERT_TRUE (desktop.pressKeys (keys)) << "the keyboard has no such keys";
    }

    /** The view's table as Ctrl+Shift+C copies it, copied again until it is as the condition asks
        or the time is up: the last copy either way. */
    Table waitForTable (WindowId window, const std::function<bool (const Table&)>& condition, std::chrono::milliseconds timeout = startTimeout)
    {
        Table table;
        auto lastCopy = std::chrono::steady_clock::time_point();
        const auto copied = [&]
        {
            // Not more often than a user would press the keys.
            if (std::chrono::steady_clock::now() - lastCopy < 200ms)
                return false;

            lastCopy = std::chrono::steady_clock::now();
            desktop.takeClipboard();
            focusView (window);

            if (! desktop.pressKeys ({ "Control_L", "Shift_L", "c" }))
                return false;

            if (const auto text = desktop.readClipboard (5s, { window }))
                table = parseTable (*text);

            return condition (table);
        };

        desktop.waitWaking (copied, timeout, { window });
        return table;
    }

    Table waitUntilMeasured (WindowId window, size_t takes)
    {
        return waitForTable (window, [takes] (const Table& table)
                             { return table.numTakes() == takes && table.allMeasured(); });
    }

    /** Drops the files on the view's table, as from a file manager. */
    void drop (const std::vector<std::filesystem::path>& paths, WindowId window)
    {
        driver.raise (window);
        const auto result = driver.dropFiles (paths, window, tableDropPoint.x, tableDropPoint.y);
        ASSERT_TRUE (result.dropped()) << result.failure;
    }

    /** Opens the levelling window of an app started between the probe's clients, drops the take
        on it and waits until it is measured. */
    void openAndDrop (RunningApp& app, std::optional<WindowId>& levelling, const std::filesystem::path& take)
    {
        chooseTheProbeInTheSettings();
        app = launchPlaying();
        ASSERT_TRUE (app.failure.empty()) << app.failure << logs();
        levelling = openLevellingWindow (*app.process, *app.window);
        ASSERT_TRUE (levelling.has_value()) << "no window titled \"" << levellingTitle << "\" opened" << logs();
        drop ({ take }, *levelling);
        const auto table = waitUntilMeasured (*levelling, 1);
        ASSERT_TRUE (table.numTakes() == 1 && table.allMeasured()) << table.text << logs();
    }

    /** Presses Ctrl+Return and waits until the batch writes the temporary file of its output in
        the folder; returns it. A batch that has just ended is let go by the view only at its next
        look at it, a tenth of a second later, and until then the view takes no new one: the keys
        are pressed again while nothing is written. */
    std::optional<std::filesystem::path> levelUntilWriting (WindowId window, const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> found;
        const auto writing = [&]
        {
            found = temporaryFilesIn (folder);
            return ! found.empty();
        };

        for (const auto givingUp = std::chrono::steady_clock::now() + 2 * startTimeout; found.empty() && std::chrono::steady_clock::now() < givingUp;)
        {
            focusView (window);

            if (! desktop.pressKeys ({ "Control_L", "Return" }))
                return {};

            desktop.waitWaking (writing, 5s, { window });
        }

        if (found.empty())
            return {};

        return found.front();
    }

#if defined(VOLMIRA_HOST_TOOL)
    /** Runs the built volmira-host, in a home of its own where the built bundle is installed;
        returns the output it printed, or why it failed. */
    std::optional<std::string> runTool (const std::vector<std::string>& arguments, std::string& failure)
    {
        const auto toolHome = scratch.getPath() / "tool-home";
        const auto installed = toolHome / ".vst3" / "Volmira.vst3";

        if (! std::filesystem::exists (installed))
        {
            std::filesystem::create_directories (installed.parent_path());
            std::filesystem::create_directory_symlink (VOLMIRA_VST3_BUNDLE_PATH, installed);
        }

        Subprocess::Options options;
        options.command = { VOLMIRA_HOST_TOOL };
        options.command.insert (options.command.end(), arguments.begin(), arguments.end());
        options.environment["HOME"] = toolHome.string();
        const auto log = scratch.getPath() / ("tool-" + std::to_string (++toolRuns) + ".log");
        options.logFile = log.string();

        Subprocess tool (options);
        const auto status = tool.waitForExit (120s);

        if (status.has_value() && status->exited && status->code == 0)
            return readTextFile (log);

        failure = "volmira-host ended with " + describe (status) + ":\n" + readTextFile (log);
        return {};
    }

    int toolRuns = 0;
#endif

    DropDriver driver;
};

TEST_F (StandaloneLevelling, LevelsADroppedFolderAsTheToolDoesAndSaysWhichTakeFailed)
{
    const auto show = scratch.getPath() / "show";
    writeTake (show / "host.wav", 2, 12.0, 0.3f);
    writeTake (show / "guest.wav", 1, 12.0, 0.03f);
    std::ofstream (show / "broken.wav") << "RIFF and nothing else";

    chooseTheProbeInTheSettings();
    auto app = launchPlaying();
    ASSERT_TRUE (app.failure.empty()) << app.failure << logs();
    const auto levelling = openLevellingWindow (*app.process, *app.window);
    ASSERT_TRUE (levelling.has_value()) << "no window titled \"" << levellingTitle << "\" opened" << logs();

    drop ({ show }, *levelling);
    auto table = waitUntilMeasured (*levelling, 3);
    ASSERT_EQ (table.numTakes(), 3u) << table.text << logs();
    EXPECT_EQ (table.lines[0], headings);
    EXPECT_NE (table.cell ("host.wav", formatColumn).find ("stereo"), std::string::npos) << table.text;
    EXPECT_NE (table.cell ("guest.wav", formatColumn).find ("mono"), std::string::npos) << table.text;
    EXPECT_FALSE (leadingNumber (table.cell ("broken.wav", loudnessColumn)).has_value()) << table.text;

    pressInView (*levelling, { "Control_L", "Return" });
    const auto levelled = show / "levelled";
    ASSERT_TRUE (desktop.waitWaking ([&]
                                     { return std::filesystem::exists (levelled / "host.wav") && std::filesystem::exists (levelled / "guest.wav"); },
                                     2 * startTimeout,
                                     { *levelling }))
        << "the levelled takes were not written" << logs();

    table = waitForTable (*levelling, [] (const Table& t)
                          { return t.isLevelled ("host.wav") && t.isLevelled ("guest.wav") && ! t.cell ("broken.wav", resultColumn).empty(); });

    // Podcast: -16 LUFS stereo, a mono take 3 LU lower, no true peak over -1 dBTP.
    const struct
    {
        const char* file;
        double lufs;
    } expected[] { { "host.wav", -16.0 }, { "guest.wav", -19.0 } };

    for (const auto& take : expected)
    {
        SCOPED_TRACE (take.file);
        const auto after = leadingNumber (table.cell (take.file, afterColumn));
        ASSERT_TRUE (after.has_value()) << table.text;
        EXPECT_NEAR (*after, take.lufs, 0.5) << table.text;
        const auto peakAfter = leadingNumber (table.cell (take.file, peakAfterColumn));
        ASSERT_TRUE (peakAfter.has_value()) << table.text;
        EXPECT_LE (*peakAfter, -1.0 + 0.05) << table.text;
    }

    // The broken one says why, and gets no output.
    EXPECT_FALSE (table.cell ("broken.wav", resultColumn).empty()) << table.text;
    EXPECT_EQ (table.cell ("broken.wav", resultColumn).find ("staging"), std::string::npos) << table.text;
    EXPECT_TRUE (table.cell ("broken.wav", afterColumn).empty()) << table.text;
    EXPECT_FALSE (std::filesystem::exists (levelled / "broken.wav"));
    EXPECT_EQ (namesOf (temporaryFilesIn (levelled)), " (none)");

#if defined(VOLMIRA_HOST_TOOL)
    // The command the view shows: the live view's settings are the parameters' defaults, so it
    // needs none; a mono take has a render of its own, at its own target.
    const auto byTheTool = scratch.getPath() / "tool";
    const struct
    {
        const char* file;
        const char* targetLufs;
    } renders[] { { "host.wav", "-16" }, { "guest.wav", "-19" } };

    for (const auto& render : renders)
    {
        SCOPED_TRACE (render.file);
        std::string failure;
        ASSERT_TRUE (runTool ({ "render", (show / render.file).string(), "--out-dir", byTheTool.string(), "--target-lufs", render.targetLufs, "--max-true-peak", "-1" }, failure)) << failure;
        ASSERT_TRUE (std::filesystem::exists (byTheTool / render.file));
        EXPECT_TRUE (bytesOf (levelled / render.file) == bytesOf (byTheTool / render.file)) << "the app's file is not the tool's";
    }
#else
    std::cout << "volmira-host is not built: the app's files are not compared with the tool's" << std::endl;
#endif

    const auto status = closeApp (*app.process, *app.window);
    EXPECT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
}

TEST_F (StandaloneLevelling, CancellingOrClosingMidwayLeavesNothingOfTheTake)
{
    const auto longTake = scratch.getPath() / "long" / "long.wav";
    writeTake (longTake, 2, 20 * 60.0, 0.1f);
    const auto levelled = longTake.parent_path() / "levelled";

    RunningApp app;
    std::optional<WindowId> levelling;
    openAndDrop (app, levelling, longTake);

    if (HasFatalFailure())
        return;

    // Escape while the output is being written.
    const auto writing = levelUntilWriting (*levelling, levelled);
    ASSERT_TRUE (writing.has_value()) << "no temporary file appeared in " << levelled << logs();
    pressInView (*levelling, { "Escape" });
    EXPECT_TRUE (desktop.waitWaking ([&]
                                     { return temporaryFilesIn (levelled).empty(); },
                                     startTimeout,
                                     { *levelling }))
        << "left behind:" << namesOf (temporaryFilesIn (levelled));
    EXPECT_FALSE (std::filesystem::exists (levelled / "long.wav")) << "the batch was not cancelled";

    const auto table = waitForTable (*levelling, [] (const Table& t)
                                     { return t.cell ("long.wav", resultColumn).rfind ("cancelled", 0) == 0; });
    EXPECT_EQ (table.cell ("long.wav", resultColumn), "cancelled: nothing written") << table.text;

    // Closing the window while the output is being written, as a window manager's close button
    // asks.
    ASSERT_TRUE (levelUntilWriting (*levelling, levelled).has_value()) << "no temporary file appeared in " << levelled << logs();
    x11.requestClose (*levelling);
    EXPECT_TRUE (desktop.waitWaking ([&]
                                     { return ! findLevellingWindow (*app.process).has_value(); },
                                     startTimeout,
                                     { *levelling, *app.window }))
        << "the levelling window did not close";
    EXPECT_TRUE (desktop.waitWaking ([&]
                                     { return temporaryFilesIn (levelled).empty(); },
                                     startTimeout,
                                     { *app.window }))
        << "left behind:" << namesOf (temporaryFilesIn (levelled));
    EXPECT_FALSE (std::filesystem::exists (levelled / "long.wav"));

    // The app lives on and answers: its main window opens the levelling window again, a new
    // one with no takes.
    ASSERT_TRUE (app.process->isRunning()) << logs();
    const auto mainWindows = x11.findWindowsOf (app.process->getPid());
    ASSERT_NE (std::find (mainWindows.begin(), mainWindows.end(), *app.window), mainWindows.end()) << "the main window is gone";
    const auto reopened = openLevellingWindow (*app.process, *app.window);
    ASSERT_TRUE (reopened.has_value()) << "the app does not open its levelling window again" << logs();
    const auto empty = waitForTable (*reopened, [] (const Table& t)
                                     { return ! t.lines.empty(); });
    EXPECT_EQ (empty.lines.size(), 1u) << empty.text;

    const auto status = closeApp (*app.process, *app.window);
    EXPECT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
}

TEST_F (StandaloneLevelling, TheNextStartClearsWhatABatchKilledOutrightLeft)
{
    const auto longTake = scratch.getPath() / "long" / "long.wav";
    writeTake (longTake, 2, 20 * 60.0, 0.1f);
    const auto levelled = longTake.parent_path() / "levelled";

    RunningApp app;
    std::optional<WindowId> levelling;
    openAndDrop (app, levelling, longTake);

    if (HasFatalFailure())
        return;

    const auto writing = levelUntilWriting (*levelling, levelled);
    ASSERT_TRUE (writing.has_value()) << "no temporary file appeared in " << levelled << logs();

    // The app wrote down where its batch writes before it began.
    const auto unfinished = readSetting (readTextFile (settingsFile()), "levellingUnfinishedFolders");
    ASSERT_TRUE (unfinished.has_value()) << readTextFile (settingsFile());
    EXPECT_EQ (*unfinished, levelled.string());

    app.process->kill();
    ASSERT_TRUE (std::filesystem::exists (*writing)) << "nothing was left to clear";

    const auto restarted = launchApp();
    const auto window = waitForWindow (*restarted);
    ASSERT_TRUE (window.has_value()) << "the app did not start again" << logs();
    EXPECT_TRUE (waitUntil ([&]
                            { return temporaryFilesIn (levelled).empty(); },
                            startTimeout))
        << "left behind:" << namesOf (temporaryFilesIn (levelled)) << logs();
    EXPECT_FALSE (std::filesystem::exists (levelled / "long.wav"));
    EXPECT_EQ (std::filesystem::file_size (longTake), (std::uintmax_t) (20 * 60 * sampleRate * 2 * 2 + 44)) << "the input changed";

    // Cleared, the folder is no longer on the list.
    const auto status = closeApp (*restarted, *window);
    ASSERT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
    EXPECT_FALSE (readSetting (readTextFile (settingsFile()), "levellingUnfinishedFolders").has_value()) << readTextFile (settingsFile());
}

TEST_F (StandaloneLevelling, PlaysTheLevelledTakeInPlaceOfTheLiveInputUntilTheLiveViewIsUsed)
{
    // A quiet take, which levelling brings up by more than 20 dB.
    const auto take = scratch.getPath() / "takes" / "quiet.wav";
    writeTake (take, 2, 120.0, 0.03f);
    const auto output = take.parent_path() / "levelled" / "quiet.wav";

    RunningApp app;
    std::optional<WindowId> levelling;
    openAndDrop (app, levelling, take);

    if (HasFatalFailure())
        return;

    pressInView (*levelling, { "Control_L", "Return" });
    const auto table = waitForTable (
        *levelling, [] (const Table& t)
        { return t.isLevelled ("quiet.wav"); },
        2 * startTimeout);
    ASSERT_TRUE (table.isLevelled ("quiet.wav")) << table.text << logs();

    const auto levelledAudio = readWav (output);
    ASSERT_TRUE (levelledAudio.has_value()) << output;
    const auto& written = levelledAudio->channels[0];
    const auto writtenDb = 10.0 * std::log10 (meanSquare (written, { 0, written.size() }));

    // Its row chosen, a click in its "After" lane plays it from there.
    desktop.bringToFront (*levelling);
    ASSERT_TRUE (x11.click (*levelling, rowCentre (table.rowOf ("quiet.wav")).x, rowCentre (table.rowOf ("quiet.wav")).y));
    const auto size = desktop.getSize (*levelling);
    ASSERT_TRUE (size.has_value());
    const auto lane = afterLanePoint (*size, 0.05);

    // The lane shows the take once it has read it: a click before that plays nothing, and the
    // test clicks again until it hears the preview, with nothing on the live input.
    const auto framesHeard = (std::size_t) (3.0 * sampleRate);
    const Channels nothing (numChannels, std::vector<float> (framesHeard));
    std::string notes;
    const auto previewHeard = [&]
    {
        desktop.bringToFront (*levelling);
        x11.click (*levelling, lane.x, lane.y);
        desktop.wake ({ *levelling });
        const auto recording = probe.playAndRecord (nothing, 0, 3s + startTimeout);

        if (! recording.channels.empty() && peak (recording.channels[0]) > 0.0f)
            return true;

        notes += recording.channels.empty() ? "\n  a recording did not finish" : "\n  silence";
        return false;
    };
    ASSERT_TRUE (waitUntil (previewHeard, 2 * startTimeout)) << "no preview was heard:" << notes << logs();

    // Then noise on the live input, which the app must not let through while the preview plays:
    // takes as long as a phrase of the take, until JACK drops no cycle in one.
    const auto noise = makeNoiseSteps ({ -20.0 }, framesHeard);
    Channels heard;
    std::string disturbances;

    for (int attempt = 1; attempt <= maxTakes && heard.empty(); ++attempt)
    {
        auto recording = probe.playAndRecord (Channels (numChannels, noise), 0, 3s + startTimeout);
        ASSERT_FALSE (recording.channels.empty()) << "the recording did not finish";

        if (recording.isUndisturbed())
            heard = std::move (recording.channels);
        else
            disturbances += "\n  take " + std::to_string (attempt) + ": " + describeDisturbance (recording);
    }

    ASSERT_FALSE (heard.empty()) << "JACK dropped cycles in every take:" << disturbances;

    // From half a second in: the preview has begun and the input's muting has reached the audio.
    const SampleRange settled { (std::size_t) (sampleRate / 2), framesHeard };

    for (size_t channel = 0; channel < heard.size(); ++channel)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel + 1));
        const auto heardDb = 10.0 * std::log10 (meanSquare (heard[channel], { 0, framesHeard }));
        EXPECT_NEAR (heardDb, writtenDb, 3.0) << "not the levelled take's level";
        EXPECT_NEAR (pitchOf (heard[channel], settled), speechPitchHz, 5.0) << "not the take's voice";
        EXPECT_LT (std::abs (correlationAtDelay (noise, heard[channel], lookaheadSamples, settled)), 0.1) << "the live input is not muted";
    }

    // A click in the live view stops the preview, which had most of two minutes still to play.
    desktop.bringToFront (*app.window);
    std::optional<Point> editor;
    ASSERT_TRUE (waitUntil ([&]
                            {
                                const auto shot = x11.grab (*app.window);
                                editor = shot.has_value() ? findEditor (*shot) : std::nullopt;
                                return editor.has_value(); },
                            startTimeout))
        << "no editor in the main window";
    ASSERT_TRUE (x11.click (*app.window, editor->x + editorBackground.x, editor->y + editorBackground.y));

    const Channels silence (numChannels, std::vector<float> ((size_t) sampleRate / 2));
    auto loudest = 1.0f;
    EXPECT_TRUE (desktop.waitWaking ([&]
                                     {
                                         const auto recording = probe.playAndRecord (silence, 0, 1s + startTimeout);

                                         if (recording.channels.empty())
                                             return false;

                                         loudest = std::max (peak (recording.channels[0]), peak (recording.channels[1]));
                                         return loudest < 1e-5f; },
                                     startTimeout,
                                     { *app.window }))
        << "the preview plays on, peaking at " << loudest;

    // And the live input is heard again, as it was before the preview.
    const auto framesPerStep = (std::size_t) sampleRate;
    const auto live = playNoise ({ -30.0 }, framesPerStep);
    ASSERT_EQ (live.output.size(), (size_t) numChannels) << live.failure << logs();

    for (const auto& channel : live.output)
        EXPECT_GT (correlationAtDelay (live.input, channel, lookaheadSamples, settledPartOf (0, framesPerStep, lookaheadSamples)), 0.9)
            << "the live input stays muted";

    const auto status = closeApp (*app.process, *app.window);
    EXPECT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
}

/** How often JACK dropped time in takes of the live audio. */
struct Disturbances
{
    int takes = 0, undisturbed = 0, xruns = 0, clockJumps = 0;

    std::string describe() const
    {
        return std::to_string (takes) + " takes of 1 s: " + std::to_string (xruns) + " xruns, " + std::to_string (clockJumps) + " frame clock jumps";
    }
};

TEST_F (StandaloneLevelling, FiguresOfDroppedCyclesWhileABatchRunsBesideTheLiveAudio)
{
    constexpr size_t numTakes = 30;
    const auto folder = scratch.getPath() / "batch";

    for (size_t i = 0; i < numTakes; ++i)
        writeTake (folder / ("take " + std::to_string (i + 1) + ".wav"), i % 2 == 0 ? 2 : 1, 60.0, 0.02f + 0.01f * (float) i);

    chooseTheProbeInTheSettings();
    auto app = launchPlaying();
    ASSERT_TRUE (app.failure.empty()) << app.failure << logs();
    const auto levelling = openLevellingWindow (*app.process, *app.window);
    ASSERT_TRUE (levelling.has_value()) << "no window titled \"" << levellingTitle << "\" opened" << logs();
    drop ({ folder }, *levelling);
    const auto table = waitUntilMeasured (*levelling, numTakes);
    ASSERT_EQ (table.numTakes(), numTakes) << table.text << logs();

    const auto framesPerTake = (std::size_t) sampleRate;
    const auto input = makeNoiseSteps ({ -30.0 }, framesPerTake);
    auto carriedTheLiveAudio = 0;

    const auto record = [&] (Disturbances& counts)
    {
        // A recording as long as the signal and the longest look-ahead the plug-in has.
        const auto recording = probe.playAndRecord (Channels (numChannels, input), 8192, 1s + startTimeout);
        ++counts.takes;
        counts.xruns += recording.xruns;
        counts.clockJumps += recording.clockJumps;

        if (recording.channels.empty() || ! recording.isUndisturbed())
            return;

        ++counts.undisturbed;

        if (correlationAtDelay (input, recording.channels[0], lookaheadSamples, settledPartOf (0, framesPerTake, lookaheadSamples)) > 0.9)
            ++carriedTheLiveAudio;
    };

    const auto levelled = folder / "levelled";
    const auto finished = [&]
    {
        for (size_t i = 0; i < numTakes; ++i)
            if (! std::filesystem::exists (levelled / ("take " + std::to_string (i + 1) + ".wav")))
                return false;

        return temporaryFilesIn (levelled).empty();
    };

    Disturbances before, during;

    for (int i = 0; i < 10; ++i)
        record (before);

    pressInView (*levelling, { "Control_L", "Return" });

    for (const auto givingUp = std::chrono::steady_clock::now() + 4 * startTimeout; ! finished() && std::chrono::steady_clock::now() < givingUp;)
    {
        desktop.wake ({ *levelling });
        record (during);
    }

    std::cout << "Live audio before the batch: " << before.describe() << "\n"
              << "Live audio while " << numTakes << " takes of 60 s were levelled: " << during.describe() << std::endl;
    RecordProperty ("takesBeforeTheBatch", before.takes);
    RecordProperty ("xrunsBeforeTheBatch", before.xruns);
    RecordProperty ("clockJumpsBeforeTheBatch", before.clockJumps);
    RecordProperty ("takesDuringTheBatch", during.takes);
    RecordProperty ("xrunsDuringTheBatch", during.xruns);
    RecordProperty ("clockJumpsDuringTheBatch", during.clockJumps);

    ASSERT_TRUE (finished()) << "the batch did not finish:" << namesOf (temporaryFilesIn (levelled)) << logs();

    // The live view plays on while a batch runs: every take JACK left whole carried its audio.
    EXPECT_EQ (carriedTheLiveAudio, before.undisturbed + during.undisturbed);

    const auto status = closeApp (*app.process, *app.window);
    EXPECT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
}
} // namespace
