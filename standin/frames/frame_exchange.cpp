/*
 * Hands one frame at a time to a helper thread and back: Trade swaps frames and sets busy_, Serve
 * runs the work unlocked and clears busy_, and Wait blocks until then.
 */
#include "standin/frames/frame_exchange.h"

#include <utility>

// helper_ is declared last, so all that Serve touches is constructed before the thread starts.
FrameExchange::FrameExchange(HelperPlacement placement)
    : helper_(HelperThread(placement, [this] { Serve(); })) {}

FrameExchange::~FrameExchange() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

void FrameExchange::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    // Emptying error_ lets the next Trade go ahead after a failure.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void FrameExchange::Trade(PlanarFrame &frame, Work work) {
    Wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(frame, frame_);
        work_ = std::move(work);
        busy_ = true;
    }
    changed_.notify_all();
}

void FrameExchange::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Work handed over is done before the helper ends.
        changed_.wait(lock, [this] { return busy_ || ending_; });
        if (!busy_) return;
        // The frame and the work are the helper's until busy_ is cleared.
        lock.unlock();
        std::exception_ptr error;
        try {
            work_(frame_);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // Destroys the work's captures before a waiter can see busy_ cleared.
        work_ = nullptr;
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}
