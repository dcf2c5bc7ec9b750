// A frame traded between the thread that filters a sequence and one helper thread that works on
// the frame it is handed: writes the finished frame out, then reads the next one into the same
// storage. The filtering thread gets the helper's frame in exchange, so the two overlap while
// the pixels of the whole pipeline stay in three frames (the filters' two and the helper's).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "standin/frames/frames.h"
#include "standin/frames/helper_thread.h"

class FrameExchange {
public:
    // Work the helper does on the frame it holds.
    using Work = std::function<void(PlanarFrame &)>;

    explicit FrameExchange(HelperPlacement placement = HelperPlacement::Anywhere);
    // Waits for the work handed over to end (what it throws is dropped), then ends the helper.
    ~FrameExchange();
    FrameExchange(const FrameExchange &) = delete;
    FrameExchange &operator=(const FrameExchange &) = delete;

    // Waits for the work handed over last to end; rethrows what it threw, once.
    void Wait();
    // Waits as Wait does, then swaps frame with the helper's and starts work on what the
    // helper now holds. Work that threw is rethrown here and nothing is traded.
    void Trade(PlanarFrame &frame, Work work);

private:
    void Serve();  // the helper thread

    std::mutex mutex_;
    std::condition_variable changed_;
    PlanarFrame frame_;  // the helper's, while it works on it
    Work work_;
    bool busy_ = false;  // work handed over and not yet ended
    bool ending_ = false;
    std::exception_ptr error_;
    std::thread helper_;
};
