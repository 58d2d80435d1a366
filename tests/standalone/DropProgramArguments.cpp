/*
 * Turns a command line into window bounds plus leftover arguments, and puts a component on the
 * desktop. Showing takes no bounds, so the caller sets the parsed ones on its component first.
 */
#include "DropProgramArguments.h"

namespace standalone
{
namespace
{
    /** "X,Y" as two integers, if it is that. */
    std::optional<juce::Point<int>> parsePair (const juce::String& text)
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", "");

        if (parts.size() != 2)
            return {};

        for (const auto& part : parts)
            if (part.isEmpty() || ! part.containsOnly ("-0123456789"))
                return {};

        return juce::Point<int> (parts[0].getIntValue(), parts[1].getIntValue());
    }
} // namespace

std::optional<WindowPlace> parseWindowPlace (const juce::StringArray& arguments, juce::Point<int> defaultSize)
{
    std::optional<juce::Point<int>> position;
    // The default stands only while no "--size" is read: a malformed value such as "300x200"
    // empties this and fails the parse.
    std::optional<juce::Point<int>> size = defaultSize;
    WindowPlace place;

    for (int i = 0; i < arguments.size(); ++i)
    {
        // A flag that comes last, without a value, lands in rest.
        if (arguments[i] == "--at" && i + 1 < arguments.size())
            position = parsePair (arguments[++i]);
        else if (arguments[i] == "--size" && i + 1 < arguments.size())
            size = parsePair (arguments[++i]);
        else
            place.rest.add (arguments[i]);
    }

    // The position may be negative; only width and height must be above zero.
    if (! position.has_value() || ! size.has_value() || size->x <= 0 || size->y <= 0)
        return {};

    place.bounds = { position->x, position->y, size->x, size->y };
    return place;
}

void showAsWindow (juce::Component& component)
{
    component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    component.setVisible (true);
}
} // namespace standalone
