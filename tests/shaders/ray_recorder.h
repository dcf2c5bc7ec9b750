// Test helper: a ray-trace function for the stand-in host that records every ray a shader
// casts and answers a chosen colour and distance.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "standin/base/vector_math.h"
#include "standin/services/host.h"

struct RecordedRay {
    std::array<double, 3> start;
    std::array<double, 3> direction;
};

class RayRecorder {
public:
    // Installs itself as the host's ray-trace function.
    explicit RayRecorder(HostContext &host) {
        host.rayTrace = [this](const double start[3], const double direction[3], double color[3]) {
            rays.push_back(
                {{start[0], start[1], start[2]}, {direction[0], direction[1], direction[2]}});
            for (int c = 0; c < 3; ++c) color[c] = hitColor[c];
            return distanceOf(rays.size() - 1);
        };
    }

    std::vector<RecordedRay> rays;
    std::array<double, 3> hitColor{0.2, 0.4, 0.6};
    // The distance answered for the ray of that index (negative: a miss).
    std::function<double(std::size_t)> distanceOf = [](std::size_t) { return 1.0; };
};

inline double Degrees(double radians) { return radians * 180.0 / Pi; }
inline double Radians(double degrees) { return degrees * Pi / 180.0; }
