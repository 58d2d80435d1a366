#pragma once

#include <juce_core/juce_core.h>

namespace host
{
/** One line of text redrawn in place on a terminal, cut to the terminal's width so that it never
    wraps onto a second line that could not be redrawn. */
class TerminalLine
{
public:
    /** For the terminal, if any, that the descriptor (standard output or error) writes to. */
    explicit TerminalLine (int descriptor);

    bool isTerminal() const noexcept { return terminal; }

    /** Replaces the line shown with this text, cut to the terminal's width as it is now. */
    void show (const juce::String& text);

    /** Removes the line, leaving the cursor at the start of an empty line. */
    void clear();

    /** The text cut to at most width columns, one column per character. */
    static juce::String fitToWidth (const juce::String& text, int width);

private:
    int columns() const;

    int descriptor;
    bool terminal;
    bool shown = false;
};
} // namespace host
