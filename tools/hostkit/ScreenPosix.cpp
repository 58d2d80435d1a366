/*
 * Drives the X11 pointer and reads the screen over a display connection that the constructor opens
 * and the destructor closes. Clicks go out as XTest events; captures read the root window and turn
 * each pixel into 8-bit RGB through the image's channel masks. Without a connection, a click
 * reports false and a capture gives an invalid image.
 */
#include "Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace host
{
namespace
{
    Display* displayOf (void* connection) { return static_cast<Display*> (connection); }

    // Scales one channel to 0 to 255 whatever its width in bits: mask 0xF800 gives shift 11 and
    // maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131.
    int channelFromPixel (unsigned long pixel, unsigned long mask)
    {
        // A zero mask has no set bit for the loop below to stop at.
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return (int) (((pixel & mask) >> shift) * 255 / maximum);
    }
} // namespace

// Without a window manager some window-manager atoms do not exist, which makes JUCE's windows set
// properties named by atom 0, which X rejects: they are created here.
Screen::Screen()
{
    auto* display = XOpenDisplay (nullptr);
    connection = display;

    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
}

Screen::~Screen()
{
    if (connection != nullptr)
        XCloseDisplay (displayOf (connection));
}

bool Screen::isAvailable() const noexcept { return connection != nullptr; }

bool Screen::click (juce::Point<int> onScreen)
{
    auto* display = displayOf (connection);

    if (display == nullptr)
        return false;

    // Screen -1 is the one the pointer is on. The move comes first because the button events carry
    // no position.
    XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    // Sends the buffered events and waits until the server has processed them, though not until
    // the clicked window has reacted.
    XSync (display, False);
    return true;
}

juce::Image Screen::capture (juce::Rectangle<int> area) const
{
    auto* display = displayOf (connection);

    if (display == nullptr)
        return {};

    // The area has to lie within the root window, or X answers with a BadMatch error.
    auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) channelFromPixel (pixel, image->red_mask), (juce::uint8) channelFromPixel (pixel, image->green_mask), (juce::uint8) channelFromPixel (pixel, image->blue_mask)));
        }
    }

    // The image from XGetImage belongs to the caller; this frees its pixels too.
    XDestroyImage (image);
    return result;
}
} // namespace host
