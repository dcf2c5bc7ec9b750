// The frame traded between the filtering thread and its helper: what each side holds after a
// trade, errors handed back, and work handed over done before the exchange ends.
#include "standin/frames/frame_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// A 2 x 1 frame whose pixels all hold value, as the helper or the filtering thread makes it.
void Fill(PlanarFrame &frame, std::uint8_t value) {
    frame.Resize(2, 1);
    for (int c = 0; c < 4; ++c) frame.Row(c, 0)[0] = frame.Row(c, 0)[1] = value;
}

int ValueOf(const PlanarFrame &frame) { return frame.width() == 0 ? -1 : frame.Row(3, 0)[1]; }
}  // namespace

// As a sequence runs it: the helper takes each finished frame (here it notes its value, as a
// writer reads it) and fills the same storage with the next input; the filtering thread gets
// that input at the next trade and makes its own frame of it.
TEST(FrameExchange, EachSideHoldsWhatTheOtherMade) {
    std::vector<int> handed;  // the helper's, read once it has settled
    FrameExchange exchange(HelperPlacement::OffStartingProcessor);
    PlanarFrame frame;
    for (int i = 0; i < 50; ++i) {
        exchange.Trade(frame, [&handed, i](PlanarFrame &held) {
            handed.push_back(ValueOf(held));
            Fill(held, static_cast<std::uint8_t>(i));  // input i + 1
        });
        // The input the work before made, the first time the helper's empty frame.
        EXPECT_EQ(ValueOf(frame), i == 0 ? -1 : i - 1);
        if (frame.width() > 0) Fill(frame, static_cast<std::uint8_t>(100 + ValueOf(frame)));
    }
    exchange.Wait();
    ASSERT_EQ(handed.size(), 50u);
    EXPECT_EQ(handed[0], -1);
    EXPECT_EQ(handed[1], -1);  // the empty frame taken at the first trade
    for (int i = 2; i < 50; ++i) EXPECT_EQ(handed[static_cast<std::size_t>(i)], 100 + i - 2) << i;
}

// What the work throws comes back once, at the next wait or trade; a trade that rethrows
// trades nothing.
TEST(FrameExchange, WorkErrorsComeBackOnce) {
    FrameExchange exchange;
    PlanarFrame frame;
    exchange.Trade(frame, [](PlanarFrame &held) {
        Fill(held, 7);
        throw std::runtime_error("cannot write");
    });
    EXPECT_THROW(exchange.Wait(), std::runtime_error);
    EXPECT_NO_THROW(exchange.Wait());

    exchange.Trade(frame, [](PlanarFrame &) { throw std::runtime_error("cannot read"); });
    Fill(frame, 9);
    EXPECT_THROW(exchange.Trade(frame, [](PlanarFrame &) {}), std::runtime_error);
    EXPECT_EQ(ValueOf(frame), 9);
    exchange.Trade(frame, [](PlanarFrame &) {});
    EXPECT_EQ(ValueOf(frame), -1);  // the frame handed at the trade before the failed one
}

// An exchange that ends, on an error say, first lets the work handed over finish: a frame
// being written is written whole.
TEST(FrameExchange, EndsAfterTheWorkHandedOver) {
    std::atomic<bool> done{false};
    {
        FrameExchange exchange;
        PlanarFrame frame;
        exchange.Trade(frame, [&done](PlanarFrame &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}
