#include "HostedEditor.h"

#include "editor/OVEditorLayout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace host
{
namespace
{
constexpr int settleMilliseconds = 400;

/** A display connection of our own, next to the one JUCE keeps, for input and captures. */
struct DisplayConnection
{
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* const display;
};

int channelFromPixel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto maximum = mask >> shift;
    return (int) (((pixel & mask) >> shift) * 255 / maximum);
}

// FileOutputStream does not report every short write, so the size on disk is checked as well.
juce::Result writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        return stream.getStatus();

    if (! juce::PNGImageFormat().writeImageToStream (image, stream))
        return juce::Result::fail ("could not encode the image");

    stream.flush(); // writes out the buffer and syncs: a full disk may only show here

    if (stream.getStatus().failed())
        return stream.getStatus();

    if (file.getSize() != stream.getPosition())
        return juce::Result::fail ("the file on disk came out incomplete");

    return juce::Result::ok();
}
} // namespace

DisplaySession::DisplaySession()
    : lock ("volmira-display" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})),
      turn (lock)
{
    auto* display = XOpenDisplay (nullptr);
    connection = display;

    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
}

DisplaySession::~DisplaySession()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));
}

bool DisplaySession::isAvailable() const noexcept { return connection != nullptr; }

HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& p) : plugin (p)
{
    if (! plugin.hasEditor())
        return;

    editor.reset (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    pumpMessages (settleMilliseconds);
}

HostedEditorWindow::~HostedEditorWindow()
{
    editor.reset();
    pumpMessages (50);
}

void HostedEditorWindow::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool HostedEditorWindow::click (juce::Point<int> position)
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    DisplayConnection connection;

    if (peer == nullptr || connection.display == nullptr)
        return false;

    const auto onScreen = peer->getBounds().getPosition() + position;
    XTestFakeMotionEvent (connection.display, -1, onScreen.x, onScreen.y, CurrentTime);
    XTestFakeButtonEvent (connection.display, 1, True, CurrentTime);
    XTestFakeButtonEvent (connection.display, 1, False, CurrentTime);
    XSync (connection.display, False);
    pumpMessages (settleMilliseconds);
    return true;
}

juce::Image HostedEditorWindow::capture() const
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    DisplayConnection connection;

    if (peer == nullptr || connection.display == nullptr)
        return {};

    // Read the screen rather than our window, so that the plug-in's own child window is included.
    const auto area = peer->getBounds();
    auto* image = XGetImage (connection.display, DefaultRootWindow (connection.display),
                             area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(),
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) channelFromPixel (pixel, image->red_mask),
                                                       (juce::uint8) channelFromPixel (pixel, image->green_mask),
                                                       (juce::uint8) channelFromPixel (pixel, image->blue_mask)));
        }
    }

    XDestroyImage (image);
    return result;
}

std::optional<juce::Point<int>> editorButtonCentre (const juce::String& text)
{
    const std::pair<const char*, juce::Rectangle<int>> buttons[] = {
        { "PRESETS", ov::layout::presetsButton },
        { "IN", ov::layout::inButton },
        { "BOOST", ov::layout::boostButton },
        { "OUT", ov::layout::outButton },
    };

    for (const auto& [buttonText, bounds] : buttons)
        if (text == buttonText)
            return bounds.getCentre();

    return std::nullopt;
}

bool writeEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& target, bool openPresets, juce::String& error)
{
    HostedEditorWindow window (plugin);

    if (! window.isOpen())
    {
        error = "the plug-in did not open an editor";
        return false;
    }

    if (openPresets && ! window.click (*editorButtonCentre ("PRESETS")))
    {
        error = "could not click the editor's PRESETS button";
        return false;
    }

    const auto image = window.capture();

    if (! image.isValid())
    {
        error = "could not capture the editor window";
        return false;
    }

    // Moved over the target only once complete on disk; the temporary deletes itself otherwise.
    juce::TemporaryFile temporary (target);
    const auto written = writePng (image, temporary.getFile());

    if (written.failed() || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + target.getFullPathName()
                + (written.failed() ? ": " + written.getErrorMessage() : juce::String());
        return false;
    }

    return true;
}
} // namespace host
