#include "standin/frames/row_gate.h"

#include <algorithm>

// Waiters are woken only once a row they wait for is ready: a gate that hands over a row at a
// time would otherwise wake a waiter for a chunk of rows on every one.
void RowGate::Publish(std::int32_t count) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count <= ready_.load(std::memory_order_relaxed)) return;
        ready_.store(count, std::memory_order_release);
        if (wanted_ < count) {
            wanted_ = NoneWanted;  // the woken waiters that need more say so again
            wake = true;
        }
    }
    if (wake) changed_.notify_all();
}

std::int32_t RowGate::AwaitSlowly(std::int32_t y) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed() && y >= ready_.load(std::memory_order_relaxed)) {
        wanted_ = std::min(wanted_, y);
        changed_.wait(lock);
    }
    return closed() ? 0 : ready_.load(std::memory_order_relaxed);
}

void RowGate::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    std::lock_guard<std::mutex> waitForReaders(reading_);
}
