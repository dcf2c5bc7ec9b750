#include "standin/filter_stack.h"

namespace {
Frame ApplyOne(const LoadedModule &module, const FilterStep &step, const Frame &frame, double time,
               std::int32_t fixedVersion, const FilterProgress &onProgress) {
    const Handler filter(module, *step.row, fixedVersion);
    const Instance created = filter.Create();
    if (!created) throw HostError(step.row->serverName + " could not create an instance");
    OwnedInstance instance(filter, created);
    filter.Load(instance.get(), step.records);

    FrameJob job(frame, time);
    if (onProgress) job.onProgress = [&](const ProgressLog &log) { onProgress(step, log); };
    if (filter.filter.process) filter.filter.process(instance.get(), job.job());

    const long long pixels = static_cast<long long>(frame.width) * frame.height;
    if (job.rgbCalls() < pixels || job.alphaCalls() < pixels) {
        throw HostError(step.row->serverName + " left the frame unfiltered");
    }
    return job.output();
}
}  // namespace

Frame ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                   const Frame &frame, double time, std::int32_t fixedVersion,
                   const FilterProgress &onProgress) {
    if (steps.empty()) return frame;
    Frame current = ApplyOne(module, steps.front(), frame, time, fixedVersion, onProgress);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        current = ApplyOne(module, steps[i], current, time, fixedVersion, onProgress);
    }
    return current;
}
