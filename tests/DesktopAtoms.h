#pragma once

namespace testing_support
{
/** Makes the atoms that a desktop's window manager makes, for a display that has none (a bare
    Xvfb): JUCE looks up the window-manager protocols without creating them, and on a display
    where no client made them it would set a window property by atom 0, which X refuses. The
    atoms live as long as the connection that made them, which this keeps open for the whole
    run; the test program makes them before main. Nothing on Windows. */
void makeWindowManagerAtoms();
} // namespace testing_support
