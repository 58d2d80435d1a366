#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace volmira
{
/** Shows a hosted plug-in's editor in a window of its own on the X display, as a DAW does, and
    drives it through the display: real pointer clicks and screen captures. Message thread only;
    needs an X display (Xvfb will do). */
class HostedEditorWindow
{
public:
    explicit HostedEditorWindow (juce::AudioPluginInstance& plugin);
    ~HostedEditorWindow();

    /** False when the plug-in offered no editor or no window could be opened. */
    bool isOpen() const noexcept { return editor != nullptr; }

    /** The host-side editor component, whose size follows the plug-in's view. */
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** Runs the message loop for a while so that the plug-in can attach, paint and resize. */
    static void pumpMessages (int milliseconds);

    /** Clicks the left mouse button at a point given in editor pixels. */
    bool click (juce::Point<int> position);

    /** What the window shows on screen right now, or an invalid image. */
    juce::Image capture() const;

private:
    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Opens the plug-in's editor, optionally clicks its "PRESETS" button, and writes what the
    window shows to a PNG file. */
bool writeEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& target, bool openPresets, juce::String& error);
} // namespace volmira
