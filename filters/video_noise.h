// Video noise filter: grey or coloured random noise mixed into every frame at a constant
// strength or one driven by a control object's position along an axis.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "host/module.h"

struct VideoNoiseInstance {
    TextString noiseObjectName;  // cache of the object's name, refreshed by save
    ItemId noiseItem = 0;
    float noiseValue = 0.0f;         // percent, used without a control object
    std::uint16_t noiseAxis = 0;     // 0 X, 1 Y, 2 Z
    std::uint16_t coloredNoise = 0;  // non-zero: one level per channel
};

// The noise generator: state = state x 214013 + 2531011, giving bits 16-30 (0 ... 32767).
// It starts at 1 when the module loads and runs on across frames and instances.
std::uint32_t NoiseRandom();
// Restarts the generator's state (1 when the module loads); for tests.
void SeedNoiseRandom(std::uint32_t state);

std::int32_t ActivateVideoNoiseFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
std::int32_t ActivateVideoNoiseInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                         void *serverData);
