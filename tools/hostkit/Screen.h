#pragma once

#include <juce_graphics/juce_graphics.h>

namespace host
{
/** The screen as a user meets it: pointer clicks and what it shows. On Linux a connection of our
    own to the X display, next to the one JUCE keeps (ScreenPosix.cpp); on Windows the desktop
    through GDI and SendInput (ScreenWindows.cpp). Message thread only. */
class Screen
{
public:
    Screen();
    ~Screen();

    /** False when there is no display to use. */
    bool isAvailable() const noexcept;

    /** Clicks the left mouse button at a point in screen pixels. */
    bool click (juce::Point<int> onScreen);

    /** What the screen shows in an area, or an invalid image. The screen is read rather than a
        window, so that a plug-in's own child windows are included. */
    juce::Image capture (juce::Rectangle<int> area) const;

private:
    void* connection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Screen)
};
} // namespace host
