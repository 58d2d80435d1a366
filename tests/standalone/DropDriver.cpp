#include "DropDriver.h"

#include "Subprocess.h"
#include "TestEnvironment.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

namespace standalone
{
namespace
{
    // The drag source starts its drag once the pointer has moved this far with the button down.
    constexpr int dragSourceThreshold = 5;

    constexpr int dragSourceWidth = 120;
    constexpr int dragSourceHeight = 90;

    constexpr int exitDropped = 0;
    constexpr int exitRefused = 1;

    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    std::string hexId (unsigned long id)
    {
        std::ostringstream text;
        text << "0x" << std::hex << id;
        return text.str();
    }

    /** One XDND message that a program sent, or a program taking the XDND selection. */
    struct XdndMessage
    {
        std::string name;
        Window destination = 0;

        /** The ClientMessage's five values: the first is the sender's window. */
        long data[5] {};

        Window sender() const { return (Window) data[0]; }

        /** Where an XdndPosition says the pointer is, on the screen. */
        ScreenPoint position() const { return { (int) ((unsigned long) data[2] >> 16), (int) (data[2] & 0xffff) }; }

        /** Whether an XdndStatus takes the drop. */
        bool accepts() const { return (data[1] & 1) != 0; }
    };
} // namespace

/** The driver's two connections: one that moves the pointer and asks about windows, and one on
    which the RECORD extension reports the requests of every program. */
class DropDriver::Connection
{
public:
    explicit Connection (const std::string& name)
        : controlDisplay (XOpenDisplay (name.c_str()), XCloseDisplay)
        , dataDisplay (XOpenDisplay (name.c_str()), XCloseDisplay)
        , control (controlDisplay.get())
        , data (dataDisplay.get())
    {
        if (control == nullptr || data == nullptr)
            throw std::runtime_error ("cannot open X display " + name);

        XSetErrorHandler (ignoreXError);

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (XTestQueryExtension (control, &eventBase, &errorBase, &major, &minor) == 0)
            throw std::runtime_error ("X display " + name + " has no XTEST extension");

        if (XRecordQueryVersion (control, &major, &minor) == 0)
            throw std::runtime_error ("X display " + name + " has no RECORD extension");

        for (const auto* atomName : { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished" })
            atoms.emplace_back (XInternAtom (control, atomName, False), atomName);

        xdndAware = atoms.front().first;
        xdndSelection = XInternAtom (control, "XdndSelection", False);
        wakeProperty = XInternAtom (control, "VOLMIRA_DROP_DRIVER_WAKE", False);
    }

    ~Connection() { stopRecording(); }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    // Recording ---------------------------------------------------------------------------------

    /** Starts following every program's XDND messages and selection changes; returns false if the
        server did not start. */
    bool startRecording (std::chrono::milliseconds timeout)
    {
        recordingStarted = recordingEnded = false;

        auto* range = XRecordAllocRange();

        if (range == nullptr)
            return false;

        // SetSelectionOwner (a drag taking the XDND selection) up to SendEvent (the messages).
        range->core_requests.first = X_SetSelectionOwner;
        range->core_requests.last = X_SendEvent;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext (control, 0, &clients, 1, &range, 1);
        XFree (range);

        if (context == 0)
            return false;

        XSync (control, False);

        // The recording only counts once the server says it has started: a press sent before it
        // could otherwise start a drag that the driver never sees.
        if (XRecordEnableContextAsync (data, context, onRecorded, reinterpret_cast<XPointer> (this)) != 0
            && waitFor ([this]
                        { return recordingStarted; },
                        timeout))
            return true;

        stopRecording();
        return false;
    }

    void stopRecording()
    {
        if (context == 0)
            return;

        XRecordDisableContext (control, context);
        XSync (control, False);
        waitFor ([this]
                 { return recordingEnded; },
                 std::chrono::seconds (5));
        XRecordFreeContext (control, context);
        XSync (control, False);
        context = 0;
    }

    /** Reads what the server has recorded, then asks the condition, until it holds or the time is
        up. Meanwhile it wakes the programs of the windows every few polls.

        JUCE 7.0.5 reads X events only when its connection becomes readable. Some of its own calls
        read what has arrived into Xlib's queue without handling it (while a paint is pending,
        each frame looks there for the paint's completion), and an idle program would leave
        whatever else that read, a press or an XDND message, in the queue until the next event
        arrives. A change of a property of the window that nothing reads is such an event. */
    bool waitFor (const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout,
                  const std::vector<Window>& windowsToWake = {})
    {
        auto polls = 0;

        return waitUntil ([&]
                          {
                              XPending (data);
                              XRecordProcessReplies (data);

                              if (++polls % pollsPerWake == 0)
                                  wake (windowsToWake);

                              return condition(); },
                          timeout);
    }

    const std::vector<XdndMessage>& getMessages() const noexcept { return messages; }

    void forgetMessages() { messages.clear(); }

    /** The messages so far, one a line, for failure messages. */
    std::string describeMessages() const
    {
        std::ostringstream text;

        for (const auto& message : messages)
        {
            text << "  " << message.name << " from " << hexId (message.sender()) << " to " << hexId (message.destination);

            if (message.name == "XdndPosition")
                text << " at " << message.position().x << "," << message.position().y;
            else if (message.name == "XdndStatus")
                text << (message.accepts() ? " (accepts)" : " (refuses)");

            text << "\n";
        }

        return messages.empty() ? "  (none)\n" : text.str();
    }

    // The screen --------------------------------------------------------------------------------

    std::optional<ScreenPoint> toScreen (WindowId window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;

        if (XTranslateCoordinates (control, window, DefaultRootWindow (control), x, y, &rootX, &rootY, &child) == 0)
            return {};

        return ScreenPoint { rootX, rootY };
    }

    ScreenPoint screenSize()
    {
        const auto screen = DefaultScreen (control);
        return { DisplayWidth (control, screen), DisplayHeight (control, screen) };
    }

    /** The topmost window on the screen at the point, if any. */
    Window topLevelAt (ScreenPoint point)
    {
        int x = 0, y = 0;
        Window child = 0;
        const auto root = DefaultRootWindow (control);
        XTranslateCoordinates (control, root, root, point.x, point.y, &x, &y, &child);
        return child;
    }

    /** The window that a JUCE drag source sends its messages to when the pointer is at the point:
        the first window that says it takes drops (XdndAware), from the screen down through the
        windows under the pointer. */
    Window xdndTargetAt (ScreenPoint point)
    {
        auto window = DefaultRootWindow (control);

        while (window != 0)
        {
            if (isXdndAware (window))
                return window;

            int x = 0, y = 0;
            Window child = 0;

            if (XTranslateCoordinates (control, DefaultRootWindow (control), window, point.x, point.y, &x, &y, &child) == 0)
                return 0;

            window = child;
        }

        return 0;
    }

    void raise (WindowId window)
    {
        XRaiseWindow (control, window);
        XSync (control, False);
    }

    // The pointer -------------------------------------------------------------------------------

    void moveTo (ScreenPoint point)
    {
        XTestFakeMotionEvent (control, -1, point.x, point.y, CurrentTime);
        XFlush (control);
    }

    void pressOrRelease (bool press)
    {
        XTestFakeButtonEvent (control, Button1, press ? True : False, CurrentTime);
        XFlush (control);
    }

private:
    // The waits poll every 10 ms.
    static constexpr int pollsPerWake = 5;

    void wake (const std::vector<Window>& windows)
    {
        for (const auto window : windows)
        {
            const long value = ++wakes;
            XChangeProperty (control, window, wakeProperty, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        }

        XFlush (control);
    }

    bool isXdndAware (Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesLeft = 0;
        unsigned char* value = nullptr;
        const auto result = XGetWindowProperty (control, window, xdndAware, 0, 1, False, AnyPropertyType, &type, &format, &numItems, &bytesLeft, &value);

        if (value != nullptr)
            XFree (value);

        return result == Success && type != None && numItems == 1;
    }

    static void onRecorded (XPointer closure, XRecordInterceptData* recorded)
    {
        auto& self = *reinterpret_cast<Connection*> (closure);

        if (recorded->category == XRecordStartOfData)
            self.recordingStarted = true;
        else if (recorded->category == XRecordEndOfData)
            self.recordingEnded = true;
        else if (recorded->category == XRecordFromClient && ! recorded->client_swapped)
            self.takeRequest (recorded->data, (size_t) recorded->data_len * 4);

        XRecordFreeData (recorded);
    }

    void takeRequest (const unsigned char* bytes, size_t size)
    {
        if (size >= sz_xSendEventReq && bytes[0] == X_SendEvent)
        {
            xSendEventReq request {};
            std::memcpy (&request, bytes, sz_xSendEventReq);
            const auto& event = request.event;

            if ((event.u.u.type & 0x7f) != ClientMessage || event.u.u.detail != 32)
                return;

            for (const auto& [atom, name] : atoms)
            {
                if (event.u.clientMessage.u.l.type == atom)
                {
                    XdndMessage message { name, request.destination, {} };
                    const INT32 values[] { event.u.clientMessage.u.l.longs0,
                                           event.u.clientMessage.u.l.longs1,
                                           event.u.clientMessage.u.l.longs2,
                                           event.u.clientMessage.u.l.longs3,
                                           event.u.clientMessage.u.l.longs4 };

                    // The values travel as 32-bit numbers; the position's packed coordinates, and
                    // the windows, are unsigned.
                    for (size_t i = 0; i < 5; ++i)
                        message.data[i] = (long) (std::uint32_t) values[i];

                    messages.push_back (message);
                }
            }
        }
        else if (size >= sz_xSetSelectionOwnerReq && bytes[0] == X_SetSelectionOwner)
        {
            xSetSelectionOwnerReq request {};
            std::memcpy (&request, bytes, sz_xSetSelectionOwnerReq);

            if (request.selection == xdndSelection && request.window != 0)
                messages.push_back ({ "XdndSelection taken", request.window, { (long) request.window } });
        }
    }

    std::unique_ptr<Display, int (*) (Display*)> controlDisplay, dataDisplay;
    Display* const control;
    Display* const data;
    std::vector<std::pair<Atom, std::string>> atoms;
    Atom xdndAware = None, xdndSelection = None, wakeProperty = None;
    long wakes = 0;
    XRecordContext context = 0;
    bool recordingStarted = false, recordingEnded = false;
    std::vector<XdndMessage> messages;
};

namespace
{
    /** Whether, since the message at index `from`, the source has sent the window a position at
        the point and the window has answered a later message of the source's. */
    bool positionAnswered (const std::vector<XdndMessage>& messages, size_t from, Window source, Window window, ScreenPoint point)
    {
        auto positioned = false;

        for (auto i = from; i < messages.size(); ++i)
        {
            const auto& message = messages[i];

            if (message.name == "XdndPosition" && message.sender() == source && message.destination == window)
                positioned = message.position().x == point.x && message.position().y == point.y;
            else if (positioned && message.name == "XdndStatus" && message.sender() == window && message.destination == source)
                return true;
        }

        return false;
    }

    /** The last answer that the window gave the source, if it gave one. */
    std::optional<XdndMessage> lastStatus (const std::vector<XdndMessage>& messages, Window source, Window window)
    {
        for (auto i = messages.rbegin(); i != messages.rend(); ++i)
            if (i->name == "XdndStatus" && i->sender() == window && i->destination == source)
                return *i;

        return {};
    }

    bool hasMessage (const std::vector<XdndMessage>& messages, const std::string& name, Window destination)
    {
        for (const auto& message : messages)
            if (message.name == name && message.destination == destination)
                return true;

        return false;
    }

    /** The points from one to the other, at most `step` pixels apart, the last one exactly at the
        end. */
    std::vector<ScreenPoint> stepsBetween (ScreenPoint from, ScreenPoint to, int step)
    {
        const auto dx = to.x - from.x, dy = to.y - from.y;
        const auto distance = std::sqrt ((double) (dx * dx + dy * dy));
        const auto count = std::max (1, (int) std::ceil (distance / std::max (1, step)));
        std::vector<ScreenPoint> points;

        for (int i = 1; i <= count; ++i)
            points.push_back ({ from.x + (int) std::lround (dx * i / (double) count), from.y + (int) std::lround (dy * i / (double) count) });

        return points;
    }
} // namespace

DropDriver::DropDriver (const std::string& name, const std::filesystem::path& folder)
    : connection (std::make_unique<Connection> (name)), displayName (name), logFolder (folder)
{
}

DropDriver::~DropDriver() = default;

void DropDriver::raise (WindowId window)
{
    connection->raise (window);
}

DropResult DropDriver::dropFiles (const std::vector<std::filesystem::path>& files, WindowId target, int x, int y, const DragOptions& options)
{
    const auto point = connection->toScreen (target, x, y);

    if (! point.has_value())
        return { DropResult::Outcome::failed, "window " + hexId (target) + " is gone" };

    const auto takesDrops = connection->xdndTargetAt (*point);

    if (takesDrops != target)
        return { DropResult::Outcome::failed,
                 "at " + std::to_string (point->x) + "," + std::to_string (point->y) + " the drop would go to window " + hexId (takesDrops)
                     + " (topmost there: " + hexId (connection->topLevelAt (*point)) + "), not to window " + hexId (target) };

    return dropFilesAt (files, *point, options);
}

DropResult DropDriver::dropFilesAt (const std::vector<std::filesystem::path>& files, ScreenPoint point, const DragOptions& options)
{
    auto& x11 = *connection;
    x11.forgetMessages();
    const auto screen = x11.screenSize();
    const auto sourceAt = options.sourcePosition.value_or (ScreenPoint { 0, screen.y - dragSourceHeight });

    if (point.x >= sourceAt.x && point.x < sourceAt.x + dragSourceWidth && point.y >= sourceAt.y && point.y < sourceAt.y + dragSourceHeight)
        return { DropResult::Outcome::failed, "the drag source's window would cover the target point; give it another place" };

    Subprocess::Options launch;
    launch.command = { VOLMIRA_DRAG_SOURCE,
                       "--at",
                       std::to_string (sourceAt.x) + "," + std::to_string (sourceAt.y),
                       "--size",
                       std::to_string (dragSourceWidth) + "," + std::to_string (dragSourceHeight) };

    for (const auto& file : files)
        launch.command.push_back (file.string());

    launch.environment = { { "DISPLAY", displayName } };
    const auto logFile = logFolder / ("drag-source-" + std::to_string (++drags) + ".log");
    launch.logFile = logFile.string();
    Subprocess source (launch);

    const auto fail = [&] (DropResult::Outcome outcome, const std::string& what)
    {
        return DropResult { outcome,
                            what + "\n--- XDND messages:\n" + x11.describeMessages() + "--- drag source output:\n" + readTextFile (logFile) };
    };

    X11Connection windows (displayName);
    std::optional<WindowId> sourceWindow;

    if (! waitUntil ([&]
                     {
                         sourceWindow = windows.findWindowOf (source.getPid());
                         return sourceWindow.has_value() || ! source.isRunning(); },
                     options.timeout)
        || ! sourceWindow.has_value())
        return fail (DropResult::Outcome::failed, "the drag source mapped no window (" + describe (source.waitForExit ({})) + ")");

    const ScreenPoint pressAt { sourceAt.x + dragSourceWidth / 2, sourceAt.y + dragSourceHeight / 2 };

    if (x11.topLevelAt (pressAt) != *sourceWindow)
        return fail (DropResult::Outcome::failed, "the drag source's window is covered by window " + hexId (x11.topLevelAt (pressAt)));

    if (! x11.startRecording (options.timeout))
        return fail (DropResult::Outcome::failed, "the display did not start recording");

    // The button is down from here: every way out lets it go, or the next test finds it held.
    struct Button
    {
        Connection& x11;
        bool down = false;

        void press()
        {
            x11.pressOrRelease (true);
            down = true;
        }

        void release()
        {
            x11.pressOrRelease (false);
            down = false;
        }

        ~Button()
        {
            if (down)
                release();

            x11.stopRecording();
        }
    } button { x11 };

    const auto running = [&]
    { return source.isRunning(); };
    const auto& messages = x11.getMessages();

    x11.moveTo (pressAt);
    button.press();

    // One move past the threshold starts the drag: the drag source takes the XDND selection and,
    // over its own window, sends itself a position and answers it.
    const ScreenPoint dragFrom { pressAt.x + dragSourceThreshold + 1, pressAt.y };
    x11.moveTo (dragFrom);

    if (! x11.waitFor ([&]
                       { return ! running() || (hasMessage (messages, "XdndSelection taken", *sourceWindow) && positionAnswered (messages, 0, *sourceWindow, *sourceWindow, dragFrom)); },
                       options.timeout,
                       { *sourceWindow })
        || ! running())
        return fail (DropResult::Outcome::failed, "the drag did not start (" + describe (source.waitForExit ({})) + ")");

    // Each step waits until the window under the pointer, if it takes drops, has answered the
    // position there; over a window that does not, the drag source sends nothing.
    Window lastTarget = 0;

    for (const auto step : stepsBetween (dragFrom, point, options.stepPixels))
    {
        const auto from = messages.size();
        x11.moveTo (step);
        lastTarget = x11.xdndTargetAt (step);

        if (lastTarget == 0)
            continue;

        if (! x11.waitFor ([&]
                           { return ! running() || positionAnswered (messages, from, *sourceWindow, lastTarget, step); },
                           options.timeout,
                           { *sourceWindow, lastTarget })
            || ! running())
            return fail (DropResult::Outcome::failed,
                         "window " + hexId (lastTarget) + " did not answer the position " + std::to_string (step.x) + "," + std::to_string (step.y));
    }

    const auto status = lastTarget != 0 ? lastStatus (messages, *sourceWindow, lastTarget) : std::nullopt;
    button.release();

    // The drag source ends once the target has finished with the drop, or at once if there is
    // no target.
    std::vector<Window> involved { *sourceWindow };

    if (lastTarget != 0 && lastTarget != *sourceWindow)
        involved.push_back (lastTarget);

    x11.waitFor ([&]
                 { return ! running(); },
                 options.timeout,
                 involved);
    const auto ended = source.waitForExit ({});

    if (! ended.has_value())
        return fail (DropResult::Outcome::failed, "the drag source still runs after the release");

    if (ended->exited && ended->code == exitDropped)
    {
        if (! x11.waitFor ([&]
                           { return hasMessage (messages, "XdndDrop", lastTarget) && hasMessage (messages, "XdndFinished", *sourceWindow); },
                           options.timeout))
            return fail (DropResult::Outcome::failed, "the drag source says the files were dropped, but no target took and finished a drop");

        return { DropResult::Outcome::dropped, {} };
    }

    if (ended->exited && ended->code == exitRefused)
        return fail (DropResult::Outcome::refused,
                     lastTarget == 0                             ? std::string ("the files were released where no window takes drops")
                     : status.has_value() && ! status->accepts() ? "window " + hexId (lastTarget) + " refused the drop"
                                                                 : "the drag source says the drop was refused");

    return fail (DropResult::Outcome::failed, "the drag source ended with " + describe (ended));
}
} // namespace standalone
