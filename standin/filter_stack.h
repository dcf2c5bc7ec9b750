// Image filters over a frame as the host runs them after a render: each filter server
// created, loaded from its stored records, handed the frame through a FilterJob, destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/frames.h"
#include "standin/handler.h"
#include "standin/module_loader.h"

// One filter of a stack: its handler row and the records its load takes.
struct FilterStep {
    const ServerRow *row;
    std::vector<std::string> records;
};

// Called with each step's progress reports.
using FilterProgress = std::function<void(const FilterStep &, const ProgressLog &)>;

// The frame after every step in order, at time (seconds). Throws HostError when a server
// refuses activation, cannot create an instance, or leaves pixels of the frame unset (a
// filter that could not do its work), so that no half-filtered frame comes out.
Frame ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                   const Frame &frame, double time, std::int32_t fixedVersion = 0,
                   const FilterProgress &onProgress = nullptr);

// The same over a frame by channel, replaced by the result. The steps take turns with one
// spare frame, so a stack of any length needs the memory of two frames.
void ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                  PlanarFrame &frame, double time, std::int32_t fixedVersion = 0,
                  const FilterProgress &onProgress = nullptr);
