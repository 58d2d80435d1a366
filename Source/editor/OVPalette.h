#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours. Namespace-scope constants, so every file that includes this header
    gets its own identical copy. */
namespace ov
{
const juce::Colour BG { 0xff232326 };
const juce::Colour SECTION_BG { 0xff2c2c30 };
const juce::Colour BORDER { 0xff484848 };
const juce::Colour KNOB_TRACK { 0xff3c3c40 };
const juce::Colour KNOB_ARC { 0xffcc2222 };
const juce::Colour KNOB_BODY { 0xff424246 };
const juce::Colour KNOB_RING { 0xff5a5a5e };
const juce::Colour LABEL { 0xffbbbbbb };
const juce::Colour VALUE { 0xffffaa00 };
const juce::Colour TITLE { 0xffffffff };
const juce::Colour HDR_RED { 0xffbb2222 };
const juce::Colour HDR_BLUE { 0xff2266bb };
const juce::Colour HDR_GREEN { 0xff337733 };
} // namespace ov
