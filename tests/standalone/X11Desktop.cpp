/*
 * Acts on an X display over a connection of its own: it moves the focus, injects key presses
 * through XTEST and reads the clipboard by the selection protocol. One window, made in the
 * constructor, serves both as the clipboard's owner and as the place where answers arrive. Xlib
 * queues requests, so the actions end with a flush or a sync that sends them. Waiting goes through
 * waitWaking, which touches a property of the given windows while it polls; readClipboard uses it
 * twice, first for an owner, then for that owner's answer.
 */
#include "X11Desktop.h"

#include "TestEnvironment.h"

#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace standalone
{
namespace
{
    // Xlib's default handler ends the process. With this one the failed call reports through its
    // own result instead, as getSize sees a zero status for a window that is gone.
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    // The waits poll every 10 ms; a JUCE program is woken every 50 ms, or before each look at a
    // condition that takes longer.
    constexpr std::chrono::milliseconds wakeInterval { 50 };
} // namespace

X11Desktop::X11Desktop (const std::string& displayName)
    : connection (XOpenDisplay (displayName.c_str()), XCloseDisplay), display (connection.get())
{
    if (display == nullptr)
        throw std::runtime_error ("cannot open X display " + displayName);

    // The handler belongs to the process, not to this connection, so it covers other connections
    // too.
    XSetErrorHandler (ignoreXError);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) == 0)
        throw std::runtime_error ("X display " + displayName + " has no XTEST extension");

    // A window that is never mapped, which asks for the clipboard and is told its text.
    requestor = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XSync (display, False);
}

X11Desktop::~X11Desktop()
{
    // The body runs before the members are destroyed, so the connection is still open here; the
    // unique_ptr closes it afterwards.
    XDestroyWindow (display, requestor);
    XSync (display, False);
}

void X11Desktop::bringToFront (WindowId window)
{
    XRaiseWindow (display, window);
    XSetInputFocus (display, window, RevertToPointerRoot, CurrentTime);
    XSync (display, False);
}

bool X11Desktop::pressKeys (const std::vector<std::string>& keys)
{
    // All names are resolved before the first press, so an unknown name returns false with no key
    // left held down.
    std::vector<KeyCode> codes;

    for (const auto& key : keys)
    {
        const auto symbol = XStringToKeysym (key.c_str());
        const auto code = symbol == NoSymbol ? 0 : XKeysymToKeycode (display, symbol);

        if (code == 0)
            return false;

        codes.push_back (code);
    }

    for (const auto code : codes)
        XTestFakeKeyEvent (display, code, True, CurrentTime);

    // For { "Control_L", "c" } this lifts c while Control is still down.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent (display, *code, False, CurrentTime);

    XFlush (display);
    return true;
}

std::optional<WindowSize> X11Desktop::getSize (WindowId window)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    return WindowSize { attributes.width, attributes.height };
}

void X11Desktop::takeClipboard()
{
    XSetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False), requestor, CurrentTime);
    XSync (display, False);
}

void X11Desktop::wake (const std::vector<WindowId>& windows)
{
    const auto property = XInternAtom (display, "VOLMIRA_TEST_WAKE", False);

    for (const auto window : windows)
    {
        // Xlib takes data of format 32 as an array of long, even where a long has 64 bits, hence
        // the type.
        const long value = ++wakes;
        XChangeProperty (display, window, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
    }

    XFlush (display);
}

bool X11Desktop::waitWaking (const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout,
                             const std::vector<WindowId>& windows)
{
    // A condition that holds within the first 50 ms wakes nobody.
    auto lastWake = std::chrono::steady_clock::now();

    return waitUntil ([&]
                      {
                          if (std::chrono::steady_clock::now() - lastWake >= wakeInterval)
                          {
                              wake (windows);
                              lastWake = std::chrono::steady_clock::now();
                          }

                          return condition(); },
                      timeout);
}

std::optional<std::string> X11Desktop::readClipboard (std::chrono::milliseconds timeout,
                                                      const std::vector<WindowId>& windowsToWake)
{
    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    const auto property = XInternAtom (display, "VOLMIRA_TEST_CLIPBOARD", False);

    // A copy the owner has yet to take in hand leaves the clipboard as it was.
    const auto held = [&]
    {
        // The requestor as owner means that nobody has copied anything since takeClipboard.
        const auto owner = XGetSelectionOwner (display, clipboard);
        return owner != None && owner != requestor;
    };

    if (! waitWaking (held, timeout, windowsToWake))
        return {};

    // Removes an earlier answer, so that what is read below belongs to this request.
    XDeleteProperty (display, requestor, property);
    // The owner stores the text in the property and sends a SelectionNotify; one whose property is
    // None is a refusal.
    XConvertSelection (display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush (display);

    std::optional<XSelectionEvent> answer;
    const auto answered = [&]
    {
        XEvent event {};

        while (XCheckTypedWindowEvent (display, requestor, SelectionNotify, &event))
            if (event.xselection.selection == clipboard)
                answer = event.xselection;

        return answer.has_value();
    };

    if (! waitWaking (answered, timeout, windowsToWake) || answer->property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long numItems = 0, bytesLeft = 0;
    unsigned char* data = nullptr;

    // The table a test copies is a few hundred bytes: it comes in one piece, not in increments.
    const auto result = XGetWindowProperty (display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &numItems, &bytesLeft, &data);
    // Xlib allocated the data; this frees it on each return below.
    const std::unique_ptr<unsigned char, int (*) (void*)> owner (data, XFree);

    if (result != Success || data == nullptr || format != 8 || type == XInternAtom (display, "INCR", False))
        return {};

    return std::string (reinterpret_cast<const char*> (data), numItems);
}
} // namespace standalone
