/*
 * Checks that FormatG writes six significant digits without trailing zeros and pads a short
 * exponent to three digits.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberFormat, SixDigitsWithThreeDigitExponent) {
    // Rounding comes before the choice of form: 999999.5 rounds up to 1000000, seven digits, hence
    // 1e+006.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1e-5, "1e-005"},
        {1.5e6, "1.5e+006"},
        {123456.7, "123457"},
        {0.0001, "0.0001"},
        {-0.0, "-0"},
        {100.0, "100"},
        {0.0, "0"},
        {25.0, "25"},
        {-3.0, "-3"},
        {999999.5, "1e+006"},
        {1e100, "1e+100"},
        {1.25e-100, "1.25e-100"},
        {14.32394487827058, "14.3239"},
        {0.1, "0.1"},
        {123456.0, "123456"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FormatG(c.value), c.text) << c.value;
    }
}
