// Image filters over a frame as the host runs them after a render: each filter instance
// handed the frame through a FilterJob in turn, each seeing the previous one's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/module/handler.h"
#include "standin/module/module_loader.h"

// One filter of a stack: its handler row and the records its load takes.
struct FilterStep {
    const ServerRow *row;
    std::vector<std::string> records;
};

// Called with each step's progress reports.
using FilterProgress = std::function<void(const FilterStep &, const ProgressLog &)>;

// Called with the index of the filter reporting and its progress so far.
using InstanceProgress = std::function<void(std::size_t, const ProgressLog &)>;

// The ends of a stack joined to files, so that reading and writing them overlap the filtering:
// the first filter waits for the input rows it asks for, and the last one's finished rows go
// out as it goes. Each is finished before the stack moves on (so that a frame whose file could
// not be read whole fails the stack), and the sink is abandoned should the stack fail.
struct FrameStreams {
    FrameSource *input = nullptr;  // the source of the frame's pixels, or none
    FrameSink *output = nullptr;
};

// The frame by channel through every instance in order, replaced by the result; returns what
// each instance told its progress monitor. The filters take turns with one spare frame, so a
// stack of any length needs the memory of two frames: spare's, when given (a sequence keeps
// it from frame to frame), else a frame of the stack's own. Throws HostError when a filter leaves
// pixels of the frame unset (a filter that could not do its work), so that no half-filtered
// frame comes out.
std::vector<ProgressLog> ApplyFilters(const std::vector<RenderServer> &filters, PlanarFrame &frame,
                                      double time, const InstanceProgress &onProgress = nullptr,
                                      const FrameStreams &streams = {},
                                      PlanarFrame *spare = nullptr);

// The same for steps, each activated, created, loaded, run and destroyed in turn. Throws
// HostError also when a server refuses activation or cannot create an instance.
void ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                  PlanarFrame &frame, double time, std::int32_t fixedVersion = 0,
                  const FilterProgress &onProgress = nullptr, const FrameStreams &streams = {},
                  PlanarFrame *spare = nullptr);

// The same over an interleaved frame, returning the result.
Frame ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                   const Frame &frame, double time, std::int32_t fixedVersion = 0,
                   const FilterProgress &onProgress = nullptr);
