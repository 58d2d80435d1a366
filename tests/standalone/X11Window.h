#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Xlib's header defines macros (None, Bool, Status) that clash with other code; it stays in the
// implementation.
struct _XDisplay;

namespace standalone
{
/** An X window's ID, as Xlib's Window. */
using WindowId = unsigned long;

/** The pixels of a window, as 0xRRGGBB values, row by row. */
struct Screenshot
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }

    /** Writes the pixels as a PNG file; returns false on failure. */
    bool writePng (const std::string& path) const;
};

/** A connection to an X display, for looking at and closing another program's windows. X errors
    (a window that vanished between two calls) make the calls fail instead of ending the test. */
class X11Connection
{
public:
    /** Connects to the display, e.g. ":3"; throws std::runtime_error on failure.

        It also creates the atoms of the window-manager protocols (WM_PROTOCOLS and its messages),
        as a window manager does when it starts. JUCE only looks them up when it opens the
        display; on a display without a window manager, a JUCE app started before they exist
        would never take a close request. */
    explicit X11Connection (const std::string& displayName);
    ~X11Connection();

    X11Connection (const X11Connection&) = delete;
    X11Connection& operator= (const X11Connection&) = delete;

    /** The first top-level window that the process has mapped, if it has one. */
    std::optional<WindowId> findWindowOf (pid_t pid);

    /** Every top-level window that the process has mapped, bottom first. */
    std::vector<WindowId> findWindowsOf (pid_t pid);

    /** The window's title (WM_NAME), or an empty string. */
    std::string getTitle (WindowId window);

    /** Moves the mouse pointer to a point of the window, as a user does, through the XTEST
        extension; returns false if the display does not have it. */
    bool moveMouse (WindowId window, int x, int y);

    /** Moves the mouse pointer to a point of the window and presses and releases the first
        button there; returns false if the display does not have the XTEST extension. */
    bool click (WindowId window, int x, int y);

    /** Presses and releases the Return key, for the window that has the keyboard focus; returns
        false if the display does not have the XTEST extension. */
    bool pressReturn();

    /** The window's contents, or nothing if it is gone or not viewable. */
    std::optional<Screenshot> grab (WindowId window);

    /** Asks the window to close as a window manager's close button does: the WM_DELETE_WINDOW
        message of the ICCCM. */
    void requestClose (WindowId window);

private:
    bool hasXTest();

    _XDisplay* display = nullptr;
};
} // namespace standalone
