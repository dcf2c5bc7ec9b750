// Test helper: soft reflections' evaluation as it was first written, every rotation worked out
// where the ray needs it. It is the reference that the module's evaluate is checked against bit
// for bit (directions, colour, transparency and the random draws); it is not used by the module.
// The item lookup is left out: the samples given to it belong to scene objects.
#pragma once

#include <cstdint>
#include <vector>

#include "common/random_wave.h"
#include "common/vector3.h"
#include "shaders/soft_reflections.h"

namespace reference {

inline double ClipDistance(double distance, float falloff) {
    const double limit = falloff;
    if (distance < 0.0) return limit;
    return distance < limit ? distance : limit;
}

inline double ClampUnit(double value) {
    if (value > 1.0) return 1.0;
    if (value < 0.0) return 0.0;
    return value;
}

// The sample shaded by an instance after init.
inline void EvaluateSoftReflections(const SoftReflectionsInstance &s, ShadingSample *sample) {
    if (s.reflectivity == 0.0f && sample->mirror == 0.0) return;

    // At most 65534 cone rays: rays per ring first, then rings.
    std::uint32_t radial = s.radialSamples, rings = s.angleSteps;
    if (radial * rings > 65534) {
        if (radial > 65534) radial = 65534;
        if (radial * rings > 65534) rings = 65534 / radial;
    }
    const std::size_t count = std::size_t{radial} * rings + 1;
    std::vector<double> colors(3 * count, 0.0), reflectivityDistances(count),
        transparencyDistances(count);
    const auto cast = [&](const double direction[3], std::size_t k) {
        const double d = sample->rayTrace(sample->worldPosition, direction, &colors[3 * k]);
        reflectivityDistances[k] = ClipDistance(d, s.reflectivityFalloff);
        transparencyDistances[k] = ClipDistance(d, s.transparencyFalloff);
    };

    const Vector3 normal(sample->normal);
    const Vector3 view = Vector3(sample->worldPosition).Subtract(Vector3(sample->raySource));
    const Vector3 mirror = view.Reflect(normal, sample->cosine);
    double direction[3];
    mirror.ToArray(direction);
    cast(direction, 0);

    if (radial != 0 && rings != 0) {
        const double heading = mirror.Heading();
        const double pitch = mirror.Pitch();
        std::int32_t percent = TruncateToInt32(s.jitterPercent);
        if (percent < 1 || percent > 65535) percent = 100;
        for (std::uint32_t i = 1; i <= rings; ++i) {
            const double tilt = i * s.stepAngle;
            for (std::uint32_t j = 0; j < radial; ++j) {
                Vector3 ray(0.0, 0.0, 1.0);
                ray.RotateX(s.jitteredSampling
                                ? tilt * JitterFactor(static_cast<std::uint16_t>(percent))
                                : tilt);
                ray.RotateZ(j * s.radialAngle);
                ray.RotateX(-pitch);
                ray.RotateY(heading);
                ray.ToArray(direction);
                cast(direction, (i - 1) * std::size_t{radial} + j + 1);
            }
        }
    }

    double average[3] = {0.0, 0.0, 0.0};
    double reflectivitySum = 0.0, transparencySum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c) average[c] += colors[3 * k + c];
        reflectivitySum += reflectivityDistances[k];
        transparencySum += transparencyDistances[k];
    }
    for (double &channel : average) channel /= static_cast<double>(count);
    const double fR =
        s.reflectivityFalloff == 0.0f
            ? 1.0
            : 1.0 - reflectivitySum / static_cast<double>(count) / s.reflectivityFalloff;
    const float fT = s.transparencyFalloff == 0.0f
                         ? 0.0f
                         : static_cast<float>(transparencySum / static_cast<double>(count) /
                                              s.transparencyFalloff);

    double m = fR * (static_cast<double>(s.reflectivity) + sample->mirror);
    const double b = (average[0] + average[1] + average[2]) * 0.3333333333333333;
    if (s.brightnessToReflectivity) m *= b;
    m = ClampUnit(m);
    if (s.brightnessToTransparency) sample->transparency += m * (1.0 - b);
    sample->transparency = ClampUnit(sample->transparency + m * fT);
    for (int c = 0; c < 3; ++c) {
        sample->color[c] = s.traditionalReflectivity
                               ? sample->color[c] + m * average[c]
                               : (1.0 - m) * sample->color[c] + m * average[c];
    }
}

}  // namespace reference
