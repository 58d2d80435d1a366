#include "TerminalLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace host
{
TerminalLine::TerminalLine (int d)
    : descriptor (d), terminal (::isatty (d) == 1)
{
}

int TerminalLine::columns() const
{
    winsize size {};
    return ::ioctl (descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
}

juce::String TerminalLine::fitToWidth (const juce::String& text, int width)
{
    // A line as wide as the terminal moves some terminals' cursor on to the next line.
    return text.substring (0, std::max (0, width - 1));
}

void TerminalLine::show (const juce::String& text)
{
    const auto line = "\r\033[K" + fitToWidth (text, columns());
    [[maybe_unused]] const auto written = ::write (descriptor, line.toRawUTF8(), line.getNumBytesAsUTF8());
    shown = true;
}

void TerminalLine::clear()
{
    if (! shown)
        return;

    [[maybe_unused]] const auto written = ::write (descriptor, "\r\033[K", 4);
    shown = false;
}
} // namespace host
