#include "DesktopAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace testing_support
{
void makeWindowManagerAtoms()
{
    static Display* const display = []
    {
        auto* opened = XOpenDisplay (nullptr);

        if (opened != nullptr)
        {
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (opened, name, False);

            XSync (opened, False);
        }

        return opened;
    }();

    static_cast<void> (display);
}

// Before main, so that they are there before JUCE first looks at the display, whichever test
// comes first.
const bool windowManagerAtomsMade = (makeWindowManagerAtoms(), true);
} // namespace testing_support
