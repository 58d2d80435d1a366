#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every font of the editor is made here, so the code builds on JUCE 7 (typeface name, height and
    style passed to juce::Font) and on JUCE 8 (the same three through juce::FontOptions). */
namespace ov
{
/** A font of the named typeface; the system's fallback applies when it is not installed. */
inline juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, height, styleFlags));
#else
    return juce::Font (typefaceName, height, styleFlags);
#endif
}

/** The bounds of a line of text laid out at the origin, including trailing white space. */
inline juce::Rectangle<float> getStringBounds (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringBounds (font, text);
#else
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
#endif
}
} // namespace ov
