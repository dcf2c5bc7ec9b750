// Threads that feed or drain the thread doing a job's main work: a file reader ahead of a
// filter, a file writer behind it.
#pragma once

#include <thread>
#include <utility>

// The processor the calling thread runs on now; -1 where the system does not say.
int CurrentProcessor();

// Has the calling thread run on the processors the process may use other than `processor`,
// where there is another one; otherwise, or for -1, leaves it as it is.
void KeepOffProcessor(int processor);

// Where a helper thread may run.
enum class HelperPlacement {
    Anywhere,
    // Off the processor the thread that starts it runs on, where there is another: for the
    // helpers of a thread that sets the pace. A scheduler that places a woken thread beside the
    // thread that woke it, as some virtual machines' kernels do to leave processors idle, would
    // otherwise have them take turns with that thread while another processor has nothing to
    // do. The starting thread itself may still go anywhere.
    OffStartingProcessor,
};

// Runs work on a new thread placed as asked.
template <typename Work>
std::thread HelperThread(HelperPlacement placement, Work work) {
    const int processor =
        placement == HelperPlacement::OffStartingProcessor ? CurrentProcessor() : -1;
    return std::thread([processor, work = std::move(work)]() mutable {
        KeepOffProcessor(processor);
        work();
    });
}
