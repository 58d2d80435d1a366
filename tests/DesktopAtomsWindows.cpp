/*
 * Satisfies the call on Windows, where no X display needs atoms.
 */
#include "DesktopAtoms.h"

namespace testing_support
{
void makeWindowManagerAtoms() {}
} // namespace testing_support
