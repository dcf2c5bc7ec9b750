/*
 * Reads the calling thread's processor and narrows that thread's affinity mask to exclude a given
 * one.
 */
#include "standin/frames/helper_thread.h"

#if defined(__linux__)
#include <sched.h>
#endif

int CurrentProcessor() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

void KeepOffProcessor(int processor) {
#if defined(__linux__)
    cpu_set_t allowed;
    // A mask of {2} stays whole, since clearing 2 would empty it; {0, 2} becomes {0}.
    if (processor < 0 || processor >= CPU_SETSIZE ||
        sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
        !CPU_ISSET(processor, &allowed)) {
        return;
    }
    CPU_CLR(processor, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);  // a refusal leaves the thread as it was
#else
    static_cast<void>(processor);
#endif
}
