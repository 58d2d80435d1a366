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
const juce::Colour KNOB_POINTER { 0xe6ffffff };
const juce::Colour LABEL { 0xffbbbbbb };
const juce::Colour LABEL_DIM = LABEL.withAlpha ((juce::uint8) 0x99); // the version, factory presets
const juce::Colour VALUE { 0xffffaa00 };
const juce::Colour TITLE { 0xffffffff };
const juce::Colour TITLE_BAR { 0xff1c1c20 };
const juce::Colour TITLE_LINE { 0xff383838 };
const juce::Colour LOGO { 0xffffffff }; // opaque: the logo is drawn with its colour's opacity
const juce::Colour HDR_RED { 0xffbb2222 };
const juce::Colour HDR_BLUE { 0xff2266bb };
const juce::Colour HDR_GREEN { 0xff337733 };
const juce::Colour HDR_TEXT { 0xffffffff }; // captions on the headers, text on lit buttons and highlights

const juce::Colour BUTTON { 0xff2a2a2e };
const juce::Colour PRESETS_ON = KNOB_ARC.withAlpha ((juce::uint8) 0x80);

const juce::Colour METER_WELL { 0xff1a1a1e };
const juce::Colour METER_TICK = BORDER.withAlpha ((juce::uint8) 0xb2);
const juce::Colour METER_GREEN { 0xff29ae47 };
const juce::Colour METER_AMBER { 0xffda991a };
const juce::Colour METER_ORANGE { 0xffda521a };
const juce::Colour METER_RED { 0xffcc2222 };

const juce::Colour PANEL_BG { 0xff1e1e21 };
const juce::Colour PANEL_HEADING_BG { 0xff272729 };
const juce::Colour PANEL_HEADING_TEXT = LABEL.withAlpha ((juce::uint8) 0x73);
const juce::Colour PANEL_HIGHLIGHT = KNOB_ARC.withAlpha ((juce::uint8) 0x40);
const juce::Colour PANEL_ROW_LINE = BORDER.withAlpha ((juce::uint8) 0x26);
const juce::Colour NAME_FIELD_BG { 0xff16161a };
const juce::Colour NAME_FIELD_HINT = LABEL.withAlpha ((juce::uint8) 0x59);

// The levelling view's waveform of a take before and after.
const juce::Colour WAVE_WELL = METER_WELL;
const juce::Colour WAVE { 0xff5b8fd6 };
const juce::Colour WAVE_AXIS = BORDER.withAlpha ((juce::uint8) 0x80);
const juce::Colour WAVE_LOUDNESS = VALUE; // the integrated loudness: its line pair and its reading
const juce::Colour PLAYHEAD = TITLE;
} // namespace ov
