/*
 * Finds, photographs and operates another program's windows through Xlib. Callers get a window ID
 * by process ID and pass it to the other methods, which share the one display connection held from
 * constructor to destructor. Mouse and keyboard input goes through XTEST, while a close request is
 * a client message sent to the window. grab converts the server's pixel layout to 0xRRGGBB, and
 * Screenshot::writePng compresses that with zlib. Input and close requests are flushed but not
 * awaited, so a caller has to wait for their effect.
 */
#include "X11Window.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <zlib.h>

namespace standalone
{
namespace
{
    // Replaces Xlib's default handler, which ends the process. The handler applies to the whole
    // process, and Xlib ignores the value returned.
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    /** How far up a pixel value a colour channel sits, from the channel's mask. */
    int shiftOf (unsigned long mask)
    {
        auto shift = 0;

        // The test for zero is needed because an empty mask has no set bit to stop at. A mask of
        // 0xff0000 gives 16.
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    std::uint32_t channelOf (unsigned long pixel, unsigned long mask)
    {
        // For the pixel 0x336699 and the mask 0xff00, the masked value 0x6600 moves down 8 bits to
        // 0x66.
        return (std::uint32_t) ((pixel & mask) >> shiftOf (mask)) & 0xff;
    }
    /** A window property that holds one number, such as _NET_WM_PID. */
    std::optional<long> readCardinal (Display* display, Window window, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesLeft = 0;
        unsigned char* data = nullptr;

        const auto result = XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &numItems, &bytesLeft, &data);
        // Frees the data on each return path; a null pointer is left alone by unique_ptr.
        const std::unique_ptr<unsigned char, int (*) (void*)> owner (data, XFree);

        if (result != Success || type != XA_CARDINAL || format != 32 || numItems != 1)
            return {};

        // Xlib delivers items of format 32 as C longs, even where a long has 64 bits, so reading a
        // 32-bit type here would be wrong.
        return *reinterpret_cast<const long*> (data);
    }
    void appendBigEndian (std::vector<unsigned char>& bytes, std::uint32_t value)
    {
        // The value 258 becomes the bytes 0, 0, 1, 2.
        for (const auto shift : { 24, 16, 8, 0 })
            bytes.push_back ((unsigned char) (value >> shift));
    }

    // A chunk is its data length, a four-character type, the data and a checksum. The type must
    // have four characters, because exactly that many are copied.
    void writeChunk (std::ofstream& file, const char* type, const std::vector<unsigned char>& data)
    {
        std::vector<unsigned char> chunk;
        appendBigEndian (chunk, (std::uint32_t) data.size());
        chunk.insert (chunk.end(), type, type + 4);
        chunk.insert (chunk.end(), data.begin(), data.end());

        // The checksum covers the type and the data, not the length.
        appendBigEndian (chunk, (std::uint32_t) crc32 (crc32 (0, nullptr, 0), chunk.data() + 4, (uInt) (chunk.size() - 4)));
        file.write (reinterpret_cast<const char*> (chunk.data()), (std::streamsize) chunk.size());
    }
} // namespace

bool Screenshot::writePng (const std::string& path) const
{
    // Each row of an 8-bit RGB image starts with its filter type, 0 for none.
    std::vector<unsigned char> rows;
    // An image of 2 by 2 pixels needs 2 * (1 + 2 * 3) = 14 bytes.
    rows.reserve ((size_t) (height * (1 + width * 3)));

    for (int y = 0; y < height; ++y)
    {
        rows.push_back (0);

        for (int x = 0; x < width; ++x)
            for (const auto shift : { 16, 8, 0 })
                rows.push_back ((unsigned char) (at (x, y) >> shift));
    }

    // compressBound gives the worst case for the buffer; compress then overwrites the variable
    // with the size really used, to which the buffer is cut below.
    auto compressedSize = compressBound ((uLong) rows.size());
    std::vector<unsigned char> compressed (compressedSize);

    if (compress (compressed.data(), &compressedSize, rows.data(), (uLong) rows.size()) != Z_OK)
        return false;

    compressed.resize (compressedSize);

    std::ofstream file (path, std::ios::binary);
    file.write ("\x89PNG\r\n\x1a\n", 8);

    std::vector<unsigned char> header;
    appendBigEndian (header, (std::uint32_t) width);
    appendBigEndian (header, (std::uint32_t) height);
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8 bits per channel, RGB, no interlacing

    writeChunk (file, "IHDR", header);
    writeChunk (file, "IDAT", compressed);
    writeChunk (file, "IEND", {});
    // A stream keeps its failure state, so this one check also covers a failed opening and write
    // errors met on the way.
    return file.good();
}

X11Connection::X11Connection (const std::string& displayName)
    : display (XOpenDisplay (displayName.c_str()))
{
    if (display == nullptr)
        throw std::runtime_error ("cannot open X display " + displayName);

    XSetErrorHandler (ignoreXError);

    // False as the last argument makes XInternAtom create a name that does not exist yet instead
    // of only looking it up.
    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS" })
        XInternAtom (display, name, False);

    XSync (display, False);
}

X11Connection::~X11Connection()
{
    XCloseDisplay (display);
}

std::optional<WindowId> X11Connection::findWindowOf (pid_t pid)
{
    const auto windows = findWindowsOf (pid);

    if (windows.empty())
        return {};

    // XQueryTree lists children from bottom to top, so with several windows this is the lowest in
    // the stacking order.
    return windows.front();
}

std::vector<WindowId> X11Connection::findWindowsOf (pid_t pid)
{
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren) == 0)
        return {};

    const std::unique_ptr<Window, int (*) (void*)> owner (children, XFree);
    std::vector<WindowId> windows;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes {};

        // A window without a readable process ID yields an empty optional, which equals no number.
        // The attributes are asked for only after a match, and the call returns 0 if the window
        // has vanished meanwhile.
        if (readCardinal (display, children[i], pidAtom) == pid
            && XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable)
            windows.push_back (children[i]);
    }

    return windows;
}

std::string X11Connection::getTitle (WindowId window)
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return {};

    const std::unique_ptr<unsigned char, int (*) (void*)> owner (name.value, XFree);
    // The length comes from nitems, and the bytes are taken as they are, without conversion from
    // the property's encoding.
    return std::string (reinterpret_cast<const char*> (name.value), name.nitems);
}

bool X11Connection::hasXTest()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
}

bool X11Connection::pressReturn()
{
    if (! hasXTest())
        return false;

    const auto key = XKeysymToKeycode (display, XK_Return);
    XTestFakeKeyEvent (display, key, True, CurrentTime);
    // Without the release, the server would consider the key still held down.
    XTestFakeKeyEvent (display, key, False, CurrentTime);
    // Xlib buffers requests; without the flush, these could stay in the buffer until a later call
    // sends them.
    XFlush (display);
    return true;
}

bool X11Connection::moveMouse (WindowId window, int x, int y)
{
    if (! hasXTest())
        return false;

    int rootX = 0, rootY = 0;
    Window child = 0;

    // XTEST moves the pointer in root coordinates, so a point inside the window is translated
    // first. A window placed at (100, 50) turns (10, 5) into (110, 55).
    if (XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child) == 0)
        return false;

    // The screen number -1 means the screen that the pointer is on.
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XFlush (display);
    return true;
}

bool X11Connection::click (WindowId window, int x, int y)
{
    if (! moveMouse (window, x, y))
        return false;

    // Button events carry no position and take effect where the pointer is. The server handles one
    // connection's requests in order, so the move above comes first.
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XFlush (display);
    return true;
}

std::optional<Screenshot> X11Connection::grab (WindowId window)
{
    XWindowAttributes attributes {};

    // XGetImage fails for a window that is not viewable, so that case is settled beforehand.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    // The window can still vanish after the check, or reach beyond the screen's edge; the server
    // then refuses the image.
    if (image == nullptr)
        return {};

    Screenshot shot { attributes.width, attributes.height, {} };
    shot.pixels.reserve ((size_t) (shot.width * shot.height));

    for (int y = 0; y < shot.height; ++y)
    {
        for (int x = 0; x < shot.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            // Each channel is reduced to 8 bits by its own mask and put in a fixed place, so the
            // result does not depend on the server's channel order.
            shot.pixels.push_back (channelOf (pixel, image->red_mask) << 16
                                   | channelOf (pixel, image->green_mask) << 8
                                   | channelOf (pixel, image->blue_mask));
        }
    }

    // Frees the pixel data together with the image structure.
    XDestroyImage (image);
    return shot;
}

void X11Connection::requestClose (WindowId window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask, the server sends the message to the client that created the
    // window, whichever events that client has selected.
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace standalone
