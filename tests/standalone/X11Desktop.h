#pragma once

#include "X11Window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standalone
{
/** A window's width and height in pixels. */
struct WindowSize
{
    int width = 0, height = 0;
};

/** What a user and a window manager do to another program's windows besides clicking them: the
    keyboard's focus, the stacking of windows, keys pressed together, and the clipboard. Like
    X11Connection it has a connection of its own, and X errors make calls fail, not the test. */
class X11Desktop
{
public:
    /** Connects to the display, e.g. ":3"; throws std::runtime_error if it cannot, or if the
        display lacks the XTEST extension. */
    explicit X11Desktop (const std::string& displayName);
    ~X11Desktop();

    X11Desktop (const X11Desktop&) = delete;
    X11Desktop& operator= (const X11Desktop&) = delete;

    /** Raises the window above every other and gives it the keyboard's focus, as a window
        manager does when a user clicks a window that is not in front. */
    void bringToFront (WindowId window);

    /** Presses the keys in order and releases them in reverse, as a user presses a shortcut:
        e.g. { "Control_L", "Shift_L", "c" }, by their keysym names. Returns false if one of the
        names is no key of the keyboard. */
    bool pressKeys (const std::vector<std::string>& keys);

    /** The window's width and height, or nothing if it is gone. */
    std::optional<WindowSize> getSize (WindowId window);

    /** Makes a window of the test's own the owner of the CLIPBOARD selection: until another
        program copies something, readClipboard finds nothing, never what was copied before. */
    void takeClipboard();

    /** Changes a property of each window that nothing reads: an X event that wakes a JUCE
        program which left the events it has read in Xlib's queue (see DropDriver.cpp). */
    void wake (const std::vector<WindowId>& windows);

    /** Calls the condition every few milliseconds until it holds or the time is up, waking the
        windows' programs meanwhile; returns whether it held. */
    bool waitWaking (const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout,
                     const std::vector<WindowId>& windows);

    /** The text of the CLIPBOARD selection as UTF-8, asked of the program that holds it, as a
        paste asks; nothing when no other program holds it or it does not answer in time. The windows
        are woken while it waits. */
    std::optional<std::string> readClipboard (std::chrono::milliseconds timeout,
                                              const std::vector<WindowId>& windowsToWake);

private:
    std::unique_ptr<_XDisplay, int (*) (_XDisplay*)> connection;
    _XDisplay* const display;
    unsigned long requestor = 0;
    long wakes = 0;
};
} // namespace standalone
