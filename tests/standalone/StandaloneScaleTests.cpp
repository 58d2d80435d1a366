// The standalone app on a desktop scaled as a Linux desktop scales: an X display whose settings
// daemon (xsettingsd, as GNOME's and Xfce's settings daemons do) announces a window scaling
// factor, and whose window manager has published the work area, which JUCE needs before it
// asks the display for a scale at all. The app's window and the editor in it come out that many
// times larger.

#include "Subprocess.h"
#include "TestEnvironment.h"
#include "X11Window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
using namespace standalone;
using namespace std::chrono_literals;

// Generous bounds for a loaded machine; the test waits for events, not for these times.
constexpr auto startTimeout = 30s;
constexpr auto stopTimeout = 10s;

constexpr int screenWidth = 1280, screenHeight = 1024;

// The editor's size and the colours at the bottom of its title bar, in editor pixels.
constexpr int editorWidth = 560;
constexpr int titleLineRow = 39;
constexpr std::uint32_t titleBarColour = 0x1c1c20;
constexpr std::uint32_t titleLineColour = 0x383838;

/** The root window's properties that a desktop's window manager and settings daemon set, held
    on a connection of their own for as long as the object lives: an X server that loses its last
    client starts afresh, without them. */
class ScaledDesktop
{
public:
    ScaledDesktop (const std::string& displayName, const std::filesystem::path& folder, int scale)
    {
        display = XOpenDisplay (displayName.c_str());

        if (display == nullptr)
            throw std::runtime_error ("cannot connect to " + displayName);

        // What a window manager publishes: the screen's area that windows may use.
        const long workArea[] { 0, 0, screenWidth, screenHeight };
        XChangeProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (workArea), 4);
        XSync (display, False);

        if (scale == 1)
            return;

        // What a desktop set to 200 % announces: the window scale and the matching font DPI
        // (in 1024ths of a dot per inch). JUCE reads the first, in whole steps.
        const auto settings = folder / "xsettingsd.conf";
        std::ofstream (settings) << "Gdk/WindowScalingFactor " << scale << "\nXft/DPI " << 96 * 1024 * scale << "\n";

        Subprocess::Options options;
        options.command = { VOLMIRA_XSETTINGSD, "-c", settings.string() };
        options.environment = { { "DISPLAY", displayName } };
        options.logFile = (folder / "xsettingsd.log").string();
        daemon = std::make_unique<Subprocess> (options);

        const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);

        if (! waitUntil ([&]
                         { return XGetSelectionOwner (display, selection) != None || ! daemon->isRunning(); },
                         startTimeout)
            || ! daemon->isRunning())
            throw std::runtime_error ("xsettingsd did not take the settings selection:\n" + readTextFile (options.logFile));
    }

    ~ScaledDesktop()
    {
        if (daemon != nullptr)
            daemon->stop (stopTimeout);

        XCloseDisplay (display);
    }

    ScaledDesktop (const ScaledDesktop&) = delete;
    ScaledDesktop& operator= (const ScaledDesktop&) = delete;

private:
    Display* display = nullptr;
    std::unique_ptr<Subprocess> daemon;
};

bool rowHasColour (const Screenshot& shot, int y, int x, int width, std::uint32_t colour)
{
    for (int i = 0; i < width; ++i)
        if (shot.at (x + i, y) != colour)
            return false;

    return true;
}

/** Whether the shot shows the editor drawn at the scale: a title bar exactly scale x 560 pixels
    wide, whose one-pixel bottom line is scale rows of the line's colour. */
bool showsEditorAtScale (const Screenshot& shot, int scale)
{
    const auto width = editorWidth * scale;
    const auto lineTop = titleLineRow * scale;

    for (int y = 0; y + lineTop + scale <= shot.height; ++y)
    {
        for (int x = 0; x + width <= shot.width; ++x)
        {
            const auto startsRow = x == 0 || shot.at (x - 1, y) != titleBarColour;
            const auto endsRow = x + width == shot.width || shot.at (x + width, y) != titleBarColour;

            if (! startsRow || ! endsRow || ! rowHasColour (shot, y, x, width, titleBarColour)
                || ! rowHasColour (shot, y + lineTop - 1, x, width, titleBarColour))
                continue;

            bool line = true;

            for (int row = 0; row < scale; ++row)
                line = line && rowHasColour (shot, y + lineTop + row, x, width, titleLineColour);

            if (line)
                return true;
        }
    }

    return false;
}

class StandaloneDesktopScale : public ::testing::TestWithParam<int>
{
};

TEST_P (StandaloneDesktopScale, OpensItsWindowAndEditorThatManyTimesLarger)
{
    const auto scale = GetParam();
    ScratchFolder scratch;
    const auto home = scratch.getPath() / "home";
    std::filesystem::create_directory (home);

    VirtualDisplay display (scratch.getPath() / "xvfb.log");
    X11Connection x11 (display.getName());
    ScaledDesktop desktop (display.getName(), scratch.getPath(), scale);

    // No sound card and no JACK server: the window is all that is looked at.
    const auto alsaConfiguration = scratch.getPath() / "alsa.conf";
    std::ofstream (alsaConfiguration) << "# no devices\n";

    Subprocess::Options options;
    options.command = { VOLMIRA_STANDALONE_APP };
    options.environment = { { "HOME", home.string() },
                            { "DISPLAY", display.getName() },
                            { "ALSA_CONFIG_PATH", alsaConfiguration.string() },
                            { "JACK_NO_START_SERVER", "1" } };
    options.logFile = (scratch.getPath() / "app.log").string();
    Subprocess app (options);

    std::optional<Screenshot> shot;
    const auto editorShownOrEnded = [&]
    {
        if (! app.isRunning())
            return true;

        const auto window = x11.findWindowOf (app.getPid());
        shot = window.has_value() ? x11.grab (*window) : std::nullopt;
        return shot.has_value() && showsEditorAtScale (*shot, scale);
    };

    const auto shown = waitUntil (editorShownOrEnded, startTimeout) && app.isRunning();
    const auto failure = "\n--- app output:\n" + readTextFile (options.logFile);

    ASSERT_TRUE (shot.has_value()) << "the app mapped no window" << failure;

    EXPECT_TRUE (shown) << "no editor drawn " << scale << " times as large in the app's "
                        << shot->width << " x " << shot->height << " window" << failure;
    EXPECT_GE (shot->width, editorWidth * scale);
    EXPECT_LT (shot->width, editorWidth * scale + 10 * scale) << "the window is wider than its frame and the editor";

    app.stop (stopTimeout);
}

INSTANTIATE_TEST_SUITE_P (WholeSteps, StandaloneDesktopScale, ::testing::Values (1, 2), [] (const auto& step)
                          { return "scale" + std::to_string (step.param); });
} // namespace
