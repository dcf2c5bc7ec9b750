// Rows of a frame handed from one thread to another as they become ready, from the top: a
// file reader hands rows to the filter that needs them, a filter hands the rows it has
// finished to the file writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include "standin/frames/frames.h"

class RowGate final : public RowHandoff {
public:
    // Rows 0 .. count - 1 are ready; wakes whoever waits. A smaller count than before is
    // ignored: rows once ready stay ready.
    void Publish(std::int32_t count) override;

    // Waits until row y is ready. Returns how many rows are ready then, or 0 once the gate is
    // closed.
    std::int32_t Await(std::int32_t y) override {
        const std::int32_t ready = ready_.load(std::memory_order_acquire);
        return y < ready && !closed() ? ready : AwaitSlowly(y);
    }

    // Runs read, which reads ready rows, unless the gate is closed; false when it is. Close
    // waits for a read in progress to return.
    template <class Read>
    bool ReadRows(Read &&read) {
        std::lock_guard<std::mutex> lock(reading_);
        if (closed()) return false;
        read();
        return true;
    }

    // No row is to be read through the gate any more: wakes whoever waits, and returns once no
    // ReadRows is in progress, so that the caller may change the rows.
    void Close() override;
    bool closed() const { return closed_.load(std::memory_order_acquire); }

private:
    std::int32_t AwaitSlowly(std::int32_t y);

    std::atomic<std::int32_t> ready_{0};
    std::atomic<bool> closed_{false};
    std::mutex mutex_;  // guards the changes that waiters are woken for
    std::condition_variable changed_;
    static constexpr std::int32_t NoneWanted = std::numeric_limits<std::int32_t>::max();
    std::int32_t wanted_ = NoneWanted;  // the first row a waiter waits for, under mutex_
    std::mutex reading_;                // held while rows are read
};
