/*
 * Supplies repeatable pseudo-random numbers and a triangle wave. Each draw advances one
 * module-wide seed, so results depend on the order of calls since the last SeedRandom. The wave
 * uses FloatMod to fold its position into a period.
 */
#include "common/random_wave.h"

#include <cmath>

namespace {
constexpr std::int32_t InitialSeed = 123459876;
std::int32_t randomSeed = InitialSeed;
}  // namespace

std::int32_t NextRandom() {
    // seed = 16807 * seed mod (2^31 - 1), without overflow (Schrage's method in 32 bits).
    const std::int32_t q = randomSeed / 127773;
    // The true difference fits in 32 signed bits, so unsigned wraparound still yields it. From the
    // initial seed, q is 966 and the result 520932930.
    const std::uint32_t wrapped = 16807u * static_cast<std::uint32_t>(randomSeed) -
                                  2147483647u * static_cast<std::uint32_t>(q);
    std::int32_t t = static_cast<std::int32_t>(wrapped);
    if (t < 0) t += 2147483647;
    randomSeed = t;
    return t;
}

void SeedRandom(std::int32_t value) { randomSeed = value; }

float JitterFactor(std::uint16_t percent) {
    // Drops the low 16 bits. With percent 50, the remainder is 0 to 49 and the factor 0.50 to
    // 0.99.
    const std::int32_t r = NextRandom() >> 16;
    const std::int32_t p = percent;
    return static_cast<float>(p + r % p) * 0.01f;
}

double FloatMod(double a, double b) {
    if (a < b) return a;
    if (b == 0.0) return 0.0;
    const double q = a / b;
    // Keeps the quotient's fraction: 7.5 with b 2 gives 3.75, then 0.75 * 2 = 1.5.
    return (q - TruncateToInt32(q)) * b;
}

float TriangleWave(float position, float period, float amplitude, float phase) {
    const double m = FloatMod(static_cast<double>(phase) + static_cast<double>(position),
                              static_cast<double>(period));
    const float half = period * 0.5f;
    // Only m and half are narrowed to single precision; the rest is 64-bit.
    const double m32 = static_cast<float>(m);
    // With period 10, amplitude 2 and m 7, the distance is 3 and the wave 3 / 5 * 2 = 1.2.
    const double fromNearerZero = m >= half ? static_cast<double>(period) - m32 : m32;
    return static_cast<float>(fromNearerZero / half * static_cast<double>(amplitude));
}

std::int32_t TruncateToInt32(double value) {
    // Written as a negated range test so that NaN also gives INT32_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}
