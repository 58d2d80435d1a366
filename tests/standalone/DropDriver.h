#pragma once

#include "X11Window.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standalone
{
/** A point on the screen, in pixels of the root window. */
struct ScreenPoint
{
    int x = 0, y = 0;
};

/** How a drag of files ended. */
struct DropResult
{
    enum class Outcome
    {
        /** The target took the drop and told the drag source it has finished with it. */
        dropped,

        /** The button went up where no window took the drag, or the target said no. */
        refused,

        /** The driver could not carry the drag through: see the failure. */
        failed
    };

    Outcome outcome = Outcome::failed;

    /** What happened, when the files were not dropped, with the XDND messages that passed and
        what the drag source printed; empty when they were. */
    std::string failure;

    bool dropped() const noexcept { return outcome == Outcome::dropped; }
};

/** Where the drag source's window goes, and how the pointer moves. */
struct DragOptions
{
    /** The top-left corner of the drag source's window; by default the bottom-left corner of the
        screen. The window must not cover the point where the files are dropped. */
    std::optional<ScreenPoint> sourcePosition;

    /** The longest single move of the pointer on its way to the target. */
    int stepPixels = 24;

    /** How long each step may wait for the programs; the steps end as soon as they can. */
    std::chrono::milliseconds timeout { 30000 };
};

/** Drops files on another program's window as a user does who drags them there from a file
    manager. It starts the tests' drag source (volmira_drag_source, which drags the files through
    the framework's external drag and offers them as a file manager does, as file URIs in a
    text/uri-list), presses the first button in its window with the XTEST extension, moves the
    pointer in steps to the target point, releases it there, and waits for the drag source to say
    how the drag ended.

    The drag is XDND between the two programs; the driver follows its messages with the RECORD
    extension and takes each step only when the window under the pointer has answered the last
    one. The framework's drag source sends its next position only once the last has been answered,
    and takes the drop only when the target has answered, so this is what makes the drop land
    where it is aimed however slowly either program runs.

    The target point must be the topmost window there. On a display without a window manager, a
    window that opens later covers those before it; a test raises its target first if something
    might cover it. Its program must take drops through XDND: every JUCE window does. */
class DropDriver
{
public:
    /** Connects to the display, e.g. ":3"; the drag source's output goes to a file in the log
        folder. Throws std::runtime_error if the display cannot be opened or lacks XTEST or
        RECORD. */
    DropDriver (const std::string& displayName, const std::filesystem::path& logFolder);
    ~DropDriver();

    DropDriver (const DropDriver&) = delete;
    DropDriver& operator= (const DropDriver&) = delete;

    /** Drags the files (or folders) onto a point of the window, in the window's own pixels, and
        releases them there. */
    DropResult dropFiles (const std::vector<std::filesystem::path>& files,
                          WindowId target,
                          int x,
                          int y,
                          const DragOptions& options = {});

    /** The same onto a point of the screen, whatever is there. */
    DropResult dropFilesAt (const std::vector<std::filesystem::path>& files,
                            ScreenPoint point,
                            const DragOptions& options = {});

    /** Raises the window above every other, as a window manager does when a user clicks it. */
    void raise (WindowId window);

private:
    class Connection;
    std::unique_ptr<Connection> connection;
    std::string displayName;
    std::filesystem::path logFolder;
    int drags = 0;
};
} // namespace standalone
