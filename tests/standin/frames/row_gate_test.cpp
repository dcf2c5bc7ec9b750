// Rows handed from one thread to another.
#include "standin/frames/row_gate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Rows written before they are published are there for the thread that waits for them.
TEST(RowGate, HandsRowsOverInOrder) {
    constexpr std::int32_t Rows = 2000;
    std::vector<std::int32_t> rows(Rows, -1);
    RowGate gate;
    std::thread producer([&] {
        for (std::int32_t y = 0; y < Rows; ++y) {
            rows[static_cast<std::size_t>(y)] = y;
            gate.Publish(y + 1);
        }
    });
    bool inOrder = true;
    for (std::int32_t y = 0; y < Rows; ++y) {
        const std::int32_t ready = gate.Await(y);
        inOrder = inOrder && ready > y && ready <= Rows && rows[static_cast<std::size_t>(y)] == y;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    gate.Publish(5);  // fewer than before: no change
    EXPECT_EQ(gate.Await(Rows - 1), Rows);
}

// Closing wakes a waiter with 0 and stops any further reading.
TEST(RowGate, ClosingWakesWaitersAndStopsReading) {
    RowGate gate;
    gate.Publish(3);
    int reads = 0;
    EXPECT_TRUE(gate.ReadRows([&] { ++reads; }));
    std::int32_t woken = -1;
    std::thread waiter([&] { woken = gate.Await(10); });
    gate.Close();
    waiter.join();
    EXPECT_EQ(woken, 0);
    EXPECT_EQ(gate.Await(0), 0);
    EXPECT_FALSE(gate.ReadRows([&] { ++reads; }));
    EXPECT_EQ(reads, 1);
}
