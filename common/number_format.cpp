#include "common/number_format.h"

#include <cstdio>
#include <cstring>

std::string FormatG(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    std::string text(buffer);
    // Widen the C library's exponent (at least two digits) to three.
    const std::size_t e = text.find('e');
    if (e == std::string::npos || e + 2 > text.size()) return text;
    const std::size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    return text;
}
