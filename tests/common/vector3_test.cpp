/*
 * Checks Vector3's rotations, angles, reflection and normalizing, along with the values a vector
 * carries beside its coordinates: a cached length and the sums of the angles it was turned by.
 * Which operations keep those values and which reset them is part of what is tested.
 */
#include "common/vector3.h"

#include <gtest/gtest.h>

namespace {
// The cosine of 90 degrees comes out near 6e-17 in doubles, not 0, so rotated coordinates cannot
// be compared exactly.
void ExpectNear(const Vector3 &v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-15);
    EXPECT_NEAR(v.y, y, 1e-15);
    EXPECT_NEAR(v.z, z, 1e-15);
}
}  // namespace

TEST(Vector3, RotationsTurnInTheirSenses) {
    Vector3 v(1, 0, 0);
    v.RotateY(90);
    ExpectNear(v, 0, 0, -1);
    EXPECT_EQ(v.angleY, 90);
    EXPECT_EQ(v.length, 1);  // rotations leave the cached length

    Vector3 w(1, 0, 0);
    w.RotateZ(90);
    ExpectNear(w, 0, -1, 0);
    EXPECT_EQ(w.angleZ, 90);

    Vector3 u(0, 1, 0);
    u.RotateX(90);
    ExpectNear(u, 0, 0, 1);
    EXPECT_EQ(u.angleX, 90);
}

TEST(Vector3, HeadingAndPitchInDegrees) {
    // Heading runs from +z towards +x, so +x is 90 and -z is 180.
    EXPECT_EQ(Vector3(1, 0, 0).Heading(), 90);
    EXPECT_EQ(Vector3(0, 0, -1).Heading(), 180);
    EXPECT_EQ(Vector3(0, 1, 0).Pitch(), 90);
}

TEST(Vector3, ReflectAndNormalize) {
    const Vector3 r = Vector3(0, 0, 1).Reflect(Vector3(0, 0, -1), 1);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, -1);

    Vector3 zero;
    zero.angleX = 5;
    // A zero vector has no length to divide by, so it comes back as it was.
    const Vector3 n = zero.Normalized();
    EXPECT_EQ(n.length, 0);
    EXPECT_EQ(n.angleX, 5);  // an exact copy
    zero.Normalize();
    EXPECT_EQ(zero.x, 0);

    Vector3 v(3, 0, 4);
    v.Normalize();
    // Multiplying by the reciprocal gives 0.6000000000000001 where 3.0 / 5 gives 0.6, and
    // EXPECT_EQ tells them apart.
    EXPECT_EQ(v.x, 3 * (1.0 / 5));
    EXPECT_EQ(v.z, 4 * (1.0 / 5));
}

TEST(Vector3, AnglesTravelWithCopiesNotWithArithmetic) {
    Vector3 v(1, 2, 2);
    v.RotateX(0);
    v.angleY = 7;
    const Vector3 copy(v);
    EXPECT_EQ(copy.angleY, 7);
    EXPECT_EQ(copy.length, 3);
    EXPECT_EQ(v.Scale(2).angleY, 0);

    Vector3 target;
    target.angleZ = 4;
    const double host[3] = {0, 3, 4};
    target = host;
    EXPECT_EQ(target.angleZ, 4);  // assignment from host values keeps the sums
    EXPECT_EQ(target.length, 5);

    const Vector3 mid = Vector3(1, 1, 1).Midpoint(Vector3(3, -1, 0));
    EXPECT_EQ(mid.x, 2);
    EXPECT_EQ(mid.y, 0);
    EXPECT_EQ(mid.z, 0.5);
}
