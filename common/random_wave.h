// The module-wide random generator, the percentage jitter draw, a floating modulo and a
// triangle wave.
#pragma once

#include <cstdint>

// Advances the module-wide minimal-standard seed (first result 520932930) and returns it.
std::int32_t NextRandom();

// Restarts the module-wide seed at value (123459876 when the module loads); for tests.
void SeedRandom(std::int32_t value);

// (p + (r mod p)) x 0.01 in single precision, r the top 15 bits of a draw; p >= 1.
float JitterFactor(std::uint16_t percent);

// a when a < b; 0 when b is 0; else the fraction of a / b times b.
double FloatMod(double a, double b);

// A wave of the given period rising from 0 to amplitude at half the period and back.
float TriangleWave(float position, float period, float amplitude, float phase);

// A 64-bit float truncated toward zero to 32 bits as the host's processor does it: values
// outside the 32-bit range and NaN give the integer indefinite, -2147483648.
std::int32_t TruncateToInt32(double value);
