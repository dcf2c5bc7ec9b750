// The %g number format of stored settings and files: six significant digits, exponent form
// below 1e-4 or from 1e6 with a signed three-digit exponent (1e-005), "-0" for negative zero.
#pragma once

#include <string>

std::string FormatG(double value);
