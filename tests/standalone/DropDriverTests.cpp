// The drop driver against the tests' own drop target, a JUCE window that takes files as the app's
// views do: files and folders dragged from the drag source arrive with their paths intact, at the
// point they were aimed at, and only in the window that is on top there. Each test has an X
// display of its own with no window manager, as the app's tests run.

#include "DropDriver.h"
#include "TestEnvironment.h"
#include "X11Window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
using namespace standalone;
using namespace std::chrono_literals;

constexpr auto startTimeout = 30s;

struct Drop
{
    int x = -1, y = -1;
    std::vector<std::string> files;
};

/** The drops that the drop target printed, each complete with its "end of drop". */
std::vector<Drop> readDrops (const std::string& output)
{
    std::vector<Drop> drops;
    std::optional<Drop> current;
    std::istringstream lines (output);

    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("drop at ", 0) == 0)
        {
            current = Drop();
            std::istringstream (line.substr (8)) >> current->x >> current->y;
        }
        else if (current.has_value() && line.rfind ("file ", 0) == 0)
        {
            current->files.push_back (line.substr (5));
        }
        else if (current.has_value() && line == "end of drop")
        {
            drops.push_back (*current);
            current.reset();
        }
    }

    return drops;
}

class StandaloneDrop : public ::testing::Test
{
protected:
    StandaloneDrop()
        : display (scratch.getPath() / "xvfb.log")
        , x11 (display.getName())
        , driver (display.getName(), scratch.getPath())
    {
    }

    /** A drop target at the place, with its window, or a failure for the test. */
    struct Target
    {
        std::unique_ptr<Subprocess> process;
        std::filesystem::path log;
        std::optional<WindowId> window;

        std::vector<Drop> drops() const { return readDrops (readTextFile (log)); }
    };

    Target launchTarget (const std::string& at, const std::string& size)
    {
        Target target;
        Subprocess::Options options;
        options.command = { VOLMIRA_DROP_TARGET, "--at", at, "--size", size };
        options.environment = { { "DISPLAY", display.getName() } };
        target.log = scratch.getPath() / ("drop-target-" + std::to_string (++targets) + ".log");
        options.logFile = target.log.string();
        target.process = std::make_unique<Subprocess> (options);

        waitUntil ([&]
                   {
                       target.window = x11.findWindowOf (target.process->getPid());
                       return target.window.has_value() || ! target.process->isRunning(); },
                   startTimeout);
        return target;
    }

    /** Files and a folder to drop, under names that a file URI has to escape. */
    std::vector<std::filesystem::path> makeFilesToDrop() const
    {
        const auto folder = scratch.getPath() / "takes";
        std::filesystem::create_directory (folder);
        std::vector<std::filesystem::path> paths;

        for (const auto* name : { "Interview \xe2\x80\x93 Zo\xc3\xab.wav", "take 1.wav", "mix%20bus+2 (100%).flac" })
        {
            paths.push_back (folder / name);
            std::ofstream (paths.back()) << "not audio";
        }

        paths.push_back (folder / "Session folder");
        std::filesystem::create_directory (paths.back());
        return paths;
    }

    /** Waits until the target has printed the given number of drops. */
    std::vector<Drop> waitForDrops (Target& target, size_t count)
    {
        std::vector<Drop> drops;
        waitUntil ([&]
                   {
                       drops = target.drops();
                       return drops.size() >= count || ! target.process->isRunning(); },
                   startTimeout);
        return drops;
    }

    static std::vector<std::string> asStrings (const std::vector<std::filesystem::path>& paths)
    {
        std::vector<std::string> strings;

        for (const auto& path : paths)
            strings.push_back (path.string());

        return strings;
    }

    ScratchFolder scratch;
    VirtualDisplay display;
    X11Connection x11;
    DropDriver driver;
    int targets = 0;
};

TEST_F (StandaloneDrop, DeliversFilesAndAFolderWithTheirNamesAtThePointAimedAt)
{
    auto target = launchTarget ("400,300", "300,200");
    ASSERT_TRUE (target.window.has_value()) << "the drop target mapped no window\n"
                                            << readTextFile (target.log);

    const auto files = makeFilesToDrop();
    const auto result = driver.dropFiles (files, *target.window, 150, 120);
    ASSERT_TRUE (result.dropped()) << result.failure;

    const auto drops = waitForDrops (target, 1);
    ASSERT_EQ (drops.size(), 1u) << readTextFile (target.log);
    EXPECT_EQ (drops[0].files, asStrings (files));
    EXPECT_EQ (drops[0].x, 150);
    EXPECT_EQ (drops[0].y, 120);
}

TEST_F (StandaloneDrop, ReportsFilesReleasedWhereNoWindowTakesThemAsRefused)
{
    auto target = launchTarget ("400,300", "300,200");
    ASSERT_TRUE (target.window.has_value()) << "the drop target mapped no window\n"
                                            << readTextFile (target.log);

    // The drag passes over the target on its way to the bare screen beyond it.
    const auto result = driver.dropFilesAt (makeFilesToDrop(), { 1000, 400 });
    EXPECT_EQ (result.outcome, DropResult::Outcome::refused) << result.failure;
    EXPECT_TRUE (target.drops().empty()) << readTextFile (target.log);
}

TEST_F (StandaloneDrop, DropsOnTheWindowOnTopOnceItIsRaised)
{
    // Without a window manager the window mapped last is on top: the second covers the middle
    // of the first.
    auto below = launchTarget ("300,200", "400,300");
    ASSERT_TRUE (below.window.has_value()) << readTextFile (below.log);
    auto above = launchTarget ("400,300", "200,100");
    ASSERT_TRUE (above.window.has_value()) << readTextFile (above.log);

    const auto files = makeFilesToDrop();
    const auto covered = driver.dropFiles (files, *below.window, 200, 150);
    EXPECT_EQ (covered.outcome, DropResult::Outcome::failed) << "the driver dropped on a covered window";
    EXPECT_NE (covered.failure.find ("would go to window"), std::string::npos) << covered.failure;

    driver.raise (*below.window);
    const auto raised = driver.dropFiles (files, *below.window, 200, 150);
    ASSERT_TRUE (raised.dropped()) << raised.failure;

    const auto drops = waitForDrops (below, 1);
    ASSERT_EQ (drops.size(), 1u) << readTextFile (below.log);
    EXPECT_EQ (drops[0].files, asStrings (files));
    EXPECT_EQ (drops[0].x, 200);
    EXPECT_EQ (drops[0].y, 150);
    EXPECT_TRUE (above.drops().empty()) << readTextFile (above.log);
}
} // namespace
