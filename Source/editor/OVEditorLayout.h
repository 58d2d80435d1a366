#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor's buttons sit, in editor pixels. Hosting tools that click them read their
    positions here too. */
namespace ov::layout
{
inline const juce::Rectangle<int> presetsButton { 468, 8, 80, 24 };
inline const juce::Rectangle<int> inButton { 334, 46, 38, 14 };
inline const juce::Rectangle<int> boostButton { 372, 46, 38, 14 };
inline const juce::Rectangle<int> outButton { 410, 46, 38, 14 };
} // namespace ov::layout
