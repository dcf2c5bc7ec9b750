/*
 * Does the vector arithmetic behind the class: products, scaling, reflection, and angles in
 * degrees. Operations that return a vector build a new one through the component constructor,
 * which fills the cached length and leaves the angle sums at zero. Code that changes components
 * here calls Length() afterwards to refresh that cache.
 */
#include "common/vector3.h"

#include <cmath>

namespace {
constexpr double Pi = 3.141592653589793;

double Radians(double degrees) { return Pi * (1.0 / 180.0) * degrees; }
}  // namespace

Vector3::Vector3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) { Length(); }

Vector3::Vector3(const double values[3]) : Vector3(values[0], values[1], values[2]) {}

Vector3::Vector3(const Vector3 &other)
    : x(other.x),
      y(other.y),
      z(other.z),
      angleY(other.angleY),
      angleX(other.angleX),
      angleZ(other.angleZ) {
    // Worked out afresh rather than copied, so the cache fits the components even if other.length
    // is out of date.
    Length();
}

Vector3 &Vector3::operator=(const Vector3 &other) {
    x = other.x;
    y = other.y;
    z = other.z;
    Length();
    angleY = other.angleY;
    angleX = other.angleX;
    angleZ = other.angleZ;
    return *this;
}

Vector3 &Vector3::operator=(const double values[3]) {
    x = values[0];
    y = values[1];
    z = values[2];
    Length();
    return *this;
}

double Vector3::Length() {
    length = std::sqrt(x * x + y * y + z * z);
    return length;
}

double Vector3::Dot(const Vector3 &o) const { return x * o.x + y * o.y + z * o.z; }

Vector3 Vector3::Scale(double s) const { return Vector3(x * s, y * s, z * s); }

Vector3 Vector3::Subtract(const Vector3 &o) const { return Vector3(x - o.x, y - o.y, z - o.z); }

Vector3 Vector3::Negate() const { return Vector3(-x, -y, -z); }

Vector3 Vector3::Midpoint(const Vector3 &o) const {
    return Vector3((x + o.x) * 0.5, (y + o.y) * 0.5, (z + o.z) * 0.5);
}

void Vector3::Normalize() {
    const double len = Length();
    // A zero vector has no direction and stays as it is, which also avoids dividing by zero.
    if (len == 0.0) return;
    const double inverse = 1.0 / len;
    x *= inverse;
    y *= inverse;
    z *= inverse;
    Length();
}

Vector3 Vector3::Normalized() const {
    Vector3 copy(*this);
    // This copy keeps the angle sums; the result built below starts them at zero.
    if (copy.length == 0.0) return copy;
    const double inverse = 1.0 / copy.length;
    return Vector3(x * inverse, y * inverse, z * inverse);
}

Vector3 Vector3::Reflect(const Vector3 &normal, double c) const {
    // Subtracting -2c times the unit normal adds 2c of it. With c the negated cosine between the
    // two, this mirrors the direction: (0, -1, 0), normal (0, 1, 0) and c = 1 give (0, 1, 0).
    return Normalized().Subtract(normal.Normalized().Scale(-2.0 * c));
}

DegreeRotation::DegreeRotation(double d)
    : degrees(d), cosine(std::cos(Radians(d))), sine(std::sin(Radians(d))) {}

void Vector3::RotateX(double degrees) { RotateX(DegreeRotation(degrees)); }
void Vector3::RotateY(double degrees) { RotateY(DegreeRotation(degrees)); }
void Vector3::RotateZ(double degrees) { RotateZ(DegreeRotation(degrees)); }

// Zero along +z and 90 along +x, so RotateY by a positive angle raises the heading.
double Vector3::Heading() const { return std::atan2(x, z) * 180.0 / Pi; }

double Vector3::Pitch() const { return std::atan2(y, std::sqrt(z * z + x * x)) * 180.0 / Pi; }
