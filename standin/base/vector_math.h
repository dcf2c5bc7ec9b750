// The stand-in's three-component vectors and the arithmetic on them, written once: sums,
// differences, scaling, dot and cross products, unit vectors, linear blends and π.
#pragma once

#include <array>
#include <cmath>

using Vec3 = std::array<double, 3>;
using Vec3f = std::array<float, 3>;

inline constexpr double Pi = 3.141592653589793;

template <typename T>
std::array<T, 3> Add(const std::array<T, 3> &a, const std::array<T, 3> &b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

template <typename T>
std::array<T, 3> Sub(const std::array<T, 3> &a, const std::array<T, 3> &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

template <typename T>
std::array<T, 3> Mul(const std::array<T, 3> &a, typename std::array<T, 3>::value_type s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}

template <typename T>
T Dot(const std::array<T, 3> &a, const std::array<T, 3> &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <typename T>
std::array<T, 3> Cross(const std::array<T, 3> &a, const std::array<T, 3> &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// v scaled to length 1 by the reciprocal of its length; a zero vector stays as it is.
inline Vec3 Unit(const Vec3 &v) {
    const double length = std::sqrt(Dot(v, v));
    return length == 0.0 ? v : Mul(v, 1.0 / length);
}

// A mesh's single-precision vector divided by its length, each component on its own (the
// normals a mesh stores); zero when the length is.
inline Vec3f Normalized(const Vec3f &v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// a at t = 0, b at t = 1, on the line between.
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline Vec3 Lerp(const Vec3 &a, const Vec3 &b, double t) {
    return {Lerp(a[0], b[0], t), Lerp(a[1], b[1], t), Lerp(a[2], b[2], t)};
}
