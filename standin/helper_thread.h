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

// Runs work on a new thread kept off the processor the calling thread runs on. A scheduler
// that places a woken thread on the processor of the thread that woke it, as some virtual
// machines' kernels do to leave processors idle, would otherwise have a helper that is woken
// for every few rows take turns with the main thread while another processor has nothing to
// do; the main thread itself may still go anywhere.
template <typename Work>
std::thread HelperThread(Work work) {
    const int mainProcessor = CurrentProcessor();
    return std::thread([mainProcessor, work = std::move(work)]() mutable {
        KeepOffProcessor(mainProcessor);
        work();
    });
}
