#pragma once

#include "Screen.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace host
{
/** Gets the display ready for hosted editor windows and takes this process's turn on it.
    Create it before loading a plug-in whose editor will be opened, and keep it while windows
    are open. Windows of other processes on the same display could catch our pointer clicks, so
    processes take turns; and the screen connection is kept open meanwhile (see Screen). */
class DisplaySession
{
public:
    DisplaySession();

    /** False when there is no display to use. */
    bool isAvailable() const noexcept;

private:
    juce::InterProcessLock lock;
    juce::InterProcessLock::ScopedLockType turn;
    Screen screen;
};

/** Shows a hosted plug-in's editor in a window of its own on the display, as a DAW does, and
    drives it through the screen: real pointer clicks and screen captures. Message thread only;
    needs a display (Xvfb will do, also under Wine). */
class HostedEditorWindow
{
public:
    /** Opens the editor, giving the plug-in the scale a host on a scaled screen gives it (a
        VST3 plug-in's content scale): 2 shows a 560 x 180 editor in 1120 x 360 pixels. */
    explicit HostedEditorWindow (juce::AudioPluginInstance& plugin, float scale = 1.0f);
    ~HostedEditorWindow();

    /** False when the plug-in offered no editor or no window could be opened. */
    bool isOpen() const noexcept { return editor != nullptr; }

    /** The host-side editor component, whose size follows the plug-in's view. */
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** Runs the message loop for a while so that the plug-in can attach, paint and resize. */
    static void pumpMessages (int milliseconds);

    /** Clicks the left mouse button at a point given in the window's pixels. */
    bool click (juce::Point<int> position);

    /** What the window shows on screen right now, or an invalid image. */
    juce::Image capture() const;

private:
    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The centre of the editor's button with the given text ("PRESETS", "IN", "BOOST" or "OUT"), in
    editor pixels, where a click presses it; nullopt for any other text. */
std::optional<juce::Point<int>> editorButtonCentre (const juce::String& text);

/** Opens the plug-in's editor at a scale (see HostedEditorWindow), optionally clicks its
    "PRESETS" button, and writes what the window shows to a PNG file. Needs a DisplaySession from
    before the plug-in was loaded. */
bool writeEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& target, bool openPresets, float scale, juce::String& error);
} // namespace host
