/*
 * Puts a plug-in's editor on the desktop and works it from outside, through the screen. A snapshot
 * opens the window, lets the message loop run until it has settled, may click and settle again,
 * captures, and then writes the PNG. Each wait dispatches messages on the calling thread and
 * returns only when its time is up.
 */
#include "HostedEditor.h"

#include "editor/OVEditorLayout.h"

namespace host
{
namespace
{
    constexpr int settleMilliseconds = 400;

    // FileOutputStream does not report every short write, so the size on disk is checked as well.
    juce::Result writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream appends to a file that already exists, so this relies on being given a
        // new one, as the temporary is.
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

// The members' order matters: turn waits until the lock is free, and only then is screen made. The
// name includes DISPLAY, so sessions on different displays do not wait for each other.
DisplaySession::DisplaySession()
    : lock ("volmira-display" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})), turn (lock)
{
}

bool DisplaySession::isAvailable() const noexcept { return screen.isAvailable(); }

HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& p, float scale)
    : plugin (p)
{
    if (! plugin.hasEditor())
        return;

    editor.reset (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    // JUCE's VST3 host passes this on as the view's content scale, as DAWs on scaled screens do.
    if (! juce::approximatelyEqual (scale, 1.0f))
        editor->setScaleFactor (scale);

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    pumpMessages (settleMilliseconds);
}

HostedEditorWindow::~HostedEditorWindow()
{
    // Closed here rather than by the member's own destruction, so that the loop below can still
    // handle messages the closing leaves behind.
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
    Screen screen;

    // Window position plus point: with the window at (100, 50), a click at (20, 10) lands on
    // screen at (120, 60).
    if (peer == nullptr || ! screen.click (peer->getBounds().getPosition() + position))
        return false;

    pumpMessages (settleMilliseconds);
    return true;
}

juce::Image HostedEditorWindow::capture() const
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    return peer != nullptr ? Screen().capture (peer->getBounds()) : juce::Image();
}

// The text must match exactly, case included; the centre is unscaled.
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

bool writeEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& target, bool openPresets, float scale, juce::String& error)
{
    HostedEditorWindow window (plugin, scale);

    if (! window.isOpen())
    {
        error = "the plug-in did not open an editor";
        return false;
    }

    // The layout is unscaled but click takes window pixels: at scale 2 a centre of (100, 20)
    // becomes (200, 40). Dereferencing the optional relies on "PRESETS" staying in
    // editorButtonCentre's table.
    if (openPresets && ! window.click ((editorButtonCentre ("PRESETS")->toFloat() * scale).roundToInt()))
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

    // After a failed write the replacement is not tried, so the old target stays.
    if (written.failed() || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + target.getFullPathName()
                + (written.failed() ? ": " + written.getErrorMessage() : juce::String());
        return false;
    }

    return true;
}
} // namespace host
