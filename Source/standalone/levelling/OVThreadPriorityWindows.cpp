/*
 * Lowers the calling thread one step below normal priority on Windows.
 */
#include "standalone/levelling/OVTakes.h"

#include <windows.h>

namespace ov
{
void lowerThisThreadsPriority()
{
    SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
} // namespace ov
