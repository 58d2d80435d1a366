#include "TerminalLine.h"

#include "LevellingLibrary.h"

namespace host
{
TerminalLine::TerminalLine (int d)
    : descriptor (d), terminal (files::isTerminal (d))
{
}

int TerminalLine::columns() const { return files::terminalColumns (descriptor); }

juce::String TerminalLine::fitToWidth (const juce::String& text, int width)
{
    // A line as wide as the terminal moves some terminals' cursor on to the next line.
    return text.substring (0, std::max (0, width - 1));
}

void TerminalLine::show (const juce::String& text)
{
    const auto line = "\r\033[K" + fitToWidth (text, columns());
    files::writeToTerminal (descriptor, line.toRawUTF8(), line.getNumBytesAsUTF8());
    shown = true;
}

void TerminalLine::clear()
{
    if (! shown)
        return;

    files::writeToTerminal (descriptor, "\r\033[K", 4);
    shown = false;
}
} // namespace host
