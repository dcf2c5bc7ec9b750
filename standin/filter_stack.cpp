#include "standin/filter_stack.h"

#include <utility>

namespace {
// One step from input into output.
void ApplyOne(const LoadedModule &module, const FilterStep &step, const PlanarFrame &input,
              PlanarFrame &output, double time, std::int32_t fixedVersion,
              const FilterProgress &onProgress) {
    const Handler filter(module, *step.row, fixedVersion);
    const Instance created = filter.Create();
    if (!created) throw HostError(step.row->serverName + " could not create an instance");
    OwnedInstance instance(filter, created);
    filter.Load(instance.get(), step.records);

    FrameJob job(input, output, time);
    if (onProgress) job.onProgress = [&](const ProgressLog &log) { onProgress(step, log); };
    if (filter.filter.process) filter.filter.process(instance.get(), job.job());

    const auto pixels = static_cast<long long>(input.PixelCount());
    if (job.rgbCalls() < pixels || job.alphaCalls() < pixels) {
        throw HostError(step.row->serverName + " left the frame unfiltered");
    }
    job.outputPlanes();  // clears any pixel left unset
}
}  // namespace

Frame ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                   const Frame &frame, double time, std::int32_t fixedVersion,
                   const FilterProgress &onProgress) {
    if (steps.empty()) return frame;
    PlanarFrame planes = ToPlanes(frame);
    ApplyFilters(module, steps, planes, time, fixedVersion, onProgress);
    return Interleaved(planes);
}

void ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                  PlanarFrame &frame, double time, std::int32_t fixedVersion,
                  const FilterProgress &onProgress) {
    PlanarFrame spare;
    for (const FilterStep &step : steps) {
        ApplyOne(module, step, frame, spare, time, fixedVersion, onProgress);
        std::swap(frame, spare);
    }
}
