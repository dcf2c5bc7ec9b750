// Soft reflections shader: a blurred reflection from a cone of jittered rays around the mirror
// direction, faded with distance and optionally driven by the reflected brightness.
#pragma once

#include <cstdint>

#include "common/vector3.h"
#include "host/module.h"

// Rays per ring up to which init tables the rings' azimuth rotations.
inline constexpr std::uint16_t SoftReflectionsTabledAzimuths = 64;

struct SoftReflectionsInstance {
    float blurAngle = 3.0f;            // degrees: half-angle of the outermost ring
    float reflectivity = 100.0f;       // percent; a fraction between init and cleanup
    float reflectivityFalloff = 0.0f;  // distance at which the reflection has faded; 0 = none
    float transparencyFalloff = 0.0f;  // distance of full added transparency; 0 = none
    std::uint16_t radialSamples = 6;   // rays per ring
    std::uint16_t angleSteps = 1;      // rings
    std::uint8_t brightnessToReflectivity = 0;
    std::uint8_t brightnessToTransparency = 0;
    std::uint8_t traditionalReflectivity = 0;  // add the reflection instead of blending it
    std::uint8_t jitteredSampling = 1;
    // Derived by init.
    double stepAngle = 0.0;    // blurAngle / angleSteps
    double radialAngle = 0.0;  // 360 / radialSamples
    double jitterPercent = 0.0;
    // The azimuth rotation of ray j of every ring, DegreeRotation(j * radialAngle), when the
    // rings have at most SoftReflectionsTabledAzimuths rays; otherwise azimuthCount is 0.
    std::uint16_t azimuthCount = 0;
    DegreeRotation azimuths[SoftReflectionsTabledAzimuths];
};

std::int32_t ActivateSoftReflectionsShader(std::int32_t version, HostGlobalFunc global, void *local,
                                           void *serverData);
std::int32_t ActivateSoftReflectionsInterface(std::int32_t version, HostGlobalFunc global,
                                              void *local, void *serverData);
