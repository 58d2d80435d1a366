/*
 * Clicks through SendInput and captures the desktop through GDI, holding nothing between calls:
 * the connection member stays null here. A capture copies the desktop into a bitmap whose memory
 * it can read directly, then converts that to a JUCE image pixel by pixel. Each capture releases
 * the GDI objects it made before it returns.
 */
#include "Screen.h"

#include <windows.h>

namespace host
{
namespace
{
    /** A device context for the whole desktop, released when it goes out of scope. */
    struct DesktopContext
    {
        DesktopContext()
            : context (GetDC (nullptr)) {}
        ~DesktopContext()
        {
            if (context != nullptr)
                ReleaseDC (nullptr, context);
        }

        const HDC context;
    };

    /** SendInput places the pointer in units of 1/65536 of the primary screen: the pixel's centre. */
    LONG toAbsolute (int pixel, int screenSize) { return (LONG) MulDiv (2 * pixel + 1, 32768, screenSize); }

    INPUT mouseInput (DWORD flags, juce::Point<int> onScreen)
    {
        INPUT input {};
        input.type = INPUT_MOUSE;
        // Pixel 960 on a screen 1920 wide becomes 1921 * 32768 / 1920, rounded to 32785.
        input.mi.dx = toAbsolute (onScreen.x, GetSystemMetrics (SM_CXSCREEN));
        input.mi.dy = toAbsolute (onScreen.y, GetSystemMetrics (SM_CYSCREEN));
        input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
        return input;
    }
} // namespace

Screen::Screen() = default;
Screen::~Screen() = default;

bool Screen::isAvailable() const noexcept { return GetSystemMetrics (SM_CXSCREEN) > 0; }

bool Screen::click (juce::Point<int> onScreen)
{
    // The three events go in one call, so no other input can come between the move, the press and
    // the release.
    INPUT inputs[] = { mouseInput (MOUSEEVENTF_MOVE, onScreen), mouseInput (MOUSEEVENTF_LEFTDOWN, onScreen), mouseInput (MOUSEEVENTF_LEFTUP, onScreen) };
    // SendInput returns how many events it inserted; fewer than three counts as failure.
    return SendInput ((UINT) std::size (inputs), inputs, sizeof (INPUT)) == std::size (inputs);
}

juce::Image Screen::capture (juce::Rectangle<int> area) const
{
    const DesktopContext desktop;

    if (desktop.context == nullptr)
        return {};

    // Copied into a 32-bit top-down bitmap whose rows JUCE's image then takes pixel by pixel.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    // A negative height stores the top row first; a positive one would turn the picture upside
    // down.
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (desktop.context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* memory = CreateCompatibleDC (desktop.context);
    juce::Image result;

    if (bitmap != nullptr && memory != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);

        // CAPTUREBLT brings in layered windows, which a plain copy may leave out.
        if (BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), desktop.context, area.getX(), area.getY(), SRCCOPY | CAPTUREBLT))
        {
            // GDI may still be batching the copy, so it is flushed before the bitmap's memory is
            // read directly.
            GdiFlush();
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            const auto* row = static_cast<const juce::uint8*> (bits);

            // Each pixel is four bytes in the order blue, green, red, unused, so rows need no
            // padding and lie width * 4 bytes apart.
            for (int y = 0; y < area.getHeight(); ++y, row += area.getWidth() * 4)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels.setPixelColour (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }

        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject (memory, previous);
    }

    if (memory != nullptr)
        DeleteDC (memory);

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    // Still an invalid image if the bitmap, the memory context or the copy failed.
    return result;
}
} // namespace host
