#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace standalone
{
/** Where the drag source's or the drop target's window goes, from their command lines. */
struct WindowPlace
{
    juce::Rectangle<int> bounds;

    /** The arguments that are not about the window, in their order. */
    juce::StringArray rest;
};

/** Reads "--at X,Y" (needed) and "--size W,H" (or the default size) from the arguments; nothing if
    either is missing or malformed. */
std::optional<WindowPlace> parseWindowPlace (const juce::StringArray& arguments, juce::Point<int> defaultSize);

/** Shows the component as a top-level window of its own at its bounds. */
void showAsWindow (juce::Component& component);
} // namespace standalone
