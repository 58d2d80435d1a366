#include "standalone/levelling/OVTakes.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov
{
void lowerThisThreadsPriority()
{
    // Linux keeps a nice value per thread: 10 leaves the message thread (0) ahead, and the audio
    // thread runs in a real-time class that nice values never reach.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
}
} // namespace ov
