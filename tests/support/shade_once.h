// Shading samples through a shader's whole life cycle for the shader tests, as a render runs
// it (ShadeSamples): create, load, init, newTime, evaluate, flags, cleanup, destroy.
#pragma once

#include <string>
#include <vector>

#include "standin/module/handler.h"
#include "standin/services/shading.h"

// The samples after an instance loaded from `records`, at `time` (seconds).
inline std::vector<ShadingSample> ShadedSamples(const Handler &shader,
                                                const std::vector<std::string> &records,
                                                std::vector<ShadingSample> samples,
                                                double time = 0.0) {
    ShadeSamples(shader, records, samples, time);
    return samples;
}

// One sample after an instance loaded from `record` ("" loads nothing: the defaults).
inline ShadingSample Shaded(const Handler &shader, const std::string &record,
                            ShadingSample sample) {
    const std::vector<std::string> records =
        record.empty() ? std::vector<std::string>{} : std::vector<std::string>{record};
    ShadeOnce(shader, records, sample);
    return sample;
}
