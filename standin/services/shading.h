// Surface samples for the shade command and tests: built from JSON, shaded once through a
// shader's whole life cycle, printed back as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/services.h"
#include "standin/module/handler.h"
#include "standin/scene/scene.h"

// A sample from the JSON keys x, y, position, source, cosine, object (an object's name),
// normal, color, luminosity, diffuse, specular, mirror, transparency, roughness; missing keys
// are 0 and the normal (0, 0, -1). The sample functions answer for the current host.
// Throws HostError naming a bad key.
ShadingSample SampleFromJson(const std::string &text, const Scene &scene);

// The sample as one JSON object with the same keys plus flags; numbers with 17 significant
// digits.
std::string SampleToJson(const ShadingSample &sample, std::uint32_t flags, const Scene &scene);

// A shader's whole life cycle over samples, as a render runs it: create, load, init, newTime
// (frame 0, the host's time set to `time`), every sample through evaluate in order (shaded in
// place), flags, cleanup, destroy. Returns the flags. Throws HostError when the shader
// creates no instance.
std::uint32_t ShadeSamples(const Handler &shader, const std::vector<std::string> &records,
                           std::vector<ShadingSample> &samples, double time = 0.0);

// The same for one sample at time 0.
std::uint32_t ShadeOnce(const Handler &shader, const std::vector<std::string> &records,
                        ShadingSample &sample);

// A number with 17 significant digits, as JSON allows it.
std::string JsonNumber(double value);
