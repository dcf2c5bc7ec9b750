// A 3-D vector of 64-bit floats with a cached length and degree-based rotation bookkeeping.
#pragma once

// A rotation by degrees with its cosine and sine worked out once, exactly as the Rotate
// operations work them out, so that one rotation applied to many vectors stays bit-identical.
struct DegreeRotation {
    DegreeRotation() = default;  // no turn
    explicit DegreeRotation(double degrees);
    double degrees = 0.0, cosine = 1.0, sine = 0.0;
};

class Vector3 {
public:
    double x = 0.0, y = 0.0, z = 0.0;
    double length = 0.0;
    // Sums of the degrees passed to RotateY, RotateX and RotateZ; carried, never read.
    double angleY = 0.0, angleX = 0.0, angleZ = 0.0;

    Vector3() = default;
    Vector3(double vx, double vy, double vz);
    explicit Vector3(const double values[3]);
    Vector3(const Vector3 &other);
    Vector3 &operator=(const Vector3 &other);
    // Components from a host vector; the angle sums stay.
    Vector3 &operator=(const double values[3]);

    void ToArray(double values[3]) const {
        values[0] = x;
        values[1] = y;
        values[2] = z;
    }

    double Length();
    double Dot(const Vector3 &other) const;
    Vector3 Scale(double s) const;
    Vector3 Subtract(const Vector3 &other) const;
    Vector3 Negate() const;
    Vector3 Midpoint(const Vector3 &other) const;
    void Normalize();
    Vector3 Normalized() const;
    Vector3 Reflect(const Vector3 &normal, double c) const;

    // Rotations by degrees about an axis, in place; the length is not recomputed.
    void RotateX(double degrees);
    void RotateY(double degrees);
    void RotateZ(double degrees);
    // Inline: shaders apply them per ray.
    void RotateX(const DegreeRotation &r) {
        const double ny = y * r.cosine - z * r.sine;
        const double nz = y * r.sine + z * r.cosine;
        y = ny;
        z = nz;
        angleX += r.degrees;
    }
    void RotateY(const DegreeRotation &r) {
        const double nx = x * r.cosine + z * r.sine;
        const double nz = z * r.cosine - x * r.sine;
        x = nx;
        z = nz;
        angleY += r.degrees;
    }
    void RotateZ(const DegreeRotation &r) {
        const double nx = x * r.cosine + y * r.sine;
        const double ny = y * r.cosine - x * r.sine;
        x = nx;
        y = ny;
        angleZ += r.degrees;
    }

    double Heading() const;
    double Pitch() const;
};
