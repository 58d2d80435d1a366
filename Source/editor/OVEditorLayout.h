#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor draws and places everything, in editor pixels from the window's top-left
    corner. Hosting tools that click the buttons read their positions here too. */
namespace ov::layout
{
// The window, without and with the preset panel on its right.
inline constexpr int closedWidth = 560;
inline constexpr int openWidth = 760;
inline constexpr int editorHeight = 180;

// The title bar across the top: the product title, the version after it and the logo.
inline constexpr int titleBarHeight = 40;
inline const juce::Rectangle<float> titleArea { 10.0f, 0.0f, 400.0f, 40.0f };
inline constexpr float versionGap = 20.0f; // from the title's right edge
inline constexpr float versionWidth = 60.0f;
inline constexpr int logoHeight = 24;
inline constexpr int logoMaxWidth = 180;
inline constexpr int logoRight = 452;

inline const juce::Rectangle<int> presetsButton { 468, 8, 80, 24 };
inline const juce::Rectangle<int> presetPanel { 560, 0, 200, 180 };

// Three titled frames, each with a header strip rounded at the top only.
inline constexpr float sectionCorner = 3.0f;
inline constexpr int sectionHeaderHeight = 18;
inline constexpr int sectionSquareEdge = 4; // the header's bottom corners, filled square
inline const juce::Rectangle<int> controlsSection { 4, 44, 248, 132 };
inline const juce::Rectangle<int> meterSection { 256, 44, 202, 132 };
inline const juce::Rectangle<int> outputSection { 462, 44, 94, 132 };

inline const juce::Rectangle<int> inputKnob { 8, 68, 80, 102 };
inline const juce::Rectangle<int> lookaheadKnob { 88, 68, 80, 102 };
inline const juce::Rectangle<int> sensitivityKnob { 168, 68, 80, 102 };
inline const juce::Rectangle<int> volumeKnob { 466, 68, 86, 102 };

// The meter's mode buttons, over its section's header strip.
inline const juce::Rectangle<int> inButton { 334, 46, 38, 14 };
inline const juce::Rectangle<int> boostButton { 372, 46, 38, 14 };
inline const juce::Rectangle<int> outButton { 410, 46, 38, 14 };
} // namespace ov::layout
