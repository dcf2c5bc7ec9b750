#include "common/random_wave.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NextRandom, MinimalStandardSequence) {
    SeedRandom(123459876);
    EXPECT_EQ(NextRandom(), 520932930);
    // 16807 * 520932930 mod (2^31 - 1), worked in 64 bits.
    const std::int64_t expected = (16807LL * 520932930LL) % 2147483647LL;
    EXPECT_EQ(NextRandom(), expected);
    // Seeds near the ends of the range stay in 1 ... 2^31 - 2.
    SeedRandom(2147483646);
    EXPECT_EQ(NextRandom(), (16807LL * 2147483646LL) % 2147483647LL);
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 16807);
    SeedRandom(123459876);
}

TEST(JitterFactor, StaysWithinItsPercentRange) {
    SeedRandom(123459876);
    for (int i = 0; i < 2000; ++i) {
        const float f = JitterFactor(50);
        EXPECT_GE(f, 0.5f * 0.999f);
        EXPECT_LE(f, 0.99f * 1.001f);
    }
    // The first draw: r = 520932930 >> 16 = 7948; 100 + 7948 % 100 = 148.
    SeedRandom(123459876);
    EXPECT_EQ(JitterFactor(100), 148.0f * 0.01f);
    SeedRandom(123459876);
}

TEST(FloatMod, ComparesBeforeDividing) {
    const struct {
        double a, b, expected;
    } cases[] = {{7.5, 2, 1.5}, {-1, 2, -1}, {3, 0, 0}, {2, 2, 0}, {9, 4, 1}};
    for (const auto &c : cases) EXPECT_EQ(FloatMod(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(TriangleWave, RisesToAmplitudeAtHalfPeriod) {
    // The last four: only m and half are single precision, so 3 / 5 x 50 is 30 in 64-bit (in
    // single precision 30.000002) and 3 / 9.5 x 95 is 30 (in single precision 29.999998).
    const struct {
        float position, period, amplitude, phase, expected;
    } cases[] = {{0, 8, 1, 0, 0},    {2, 8, 1, 0, 0.5f}, {4, 8, 1, 0, 1},    {6, 8, 1, 0, 0.5f},
                 {0, 8, 1, 4, 1},    {10, 8, 2, 0, 1},   {3, 10, 50, 0, 30}, {7, 10, 50, 0, 30},
                 {3, 19, 95, 0, 30}, {6, 19, 95, 0, 60}};
    for (const auto &c : cases) {
        EXPECT_EQ(TriangleWave(c.position, c.period, c.amplitude, c.phase), c.expected)
            << c.position << " " << c.phase;
    }
}

TEST(TruncateToInt32, OutOfRangeGivesIndefinite) {
    EXPECT_EQ(TruncateToInt32(-0.7), 0);
    EXPECT_EQ(TruncateToInt32(2.99), 2);
    EXPECT_EQ(TruncateToInt32(-1.2), -1);
    EXPECT_EQ(TruncateToInt32(3e9), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(std::nan("")), INT32_MIN);
}
