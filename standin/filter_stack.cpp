/*
 * Runs a frame held as channel planes through a list of filters, each reading the previous one's
 * result. The first overload works on instances that already exist; the one taking steps creates,
 * loads and destroys one instance per step and calls the first with a list of one; the interleaved
 * one converts to planes and back around that. A filter that makes too few pixel calls stops the
 * run with HostError.
 */
#include "standin/filter_stack.h"

#include <utility>

std::vector<ProgressLog> ApplyFilters(const std::vector<RenderServer> &filters, PlanarFrame &frame,
                                      double time, const InstanceProgress &onProgress) {
    std::vector<ProgressLog> progress;
    PlanarFrame spare;
    for (std::size_t index = 0; index < filters.size(); ++index) {
        const RenderServer &filter = filters[index];
        FrameJob job(frame, spare, time);
        if (onProgress) job.onProgress = [&](const ProgressLog &log) { onProgress(index, log); };
        filter.handler->Process(filter.instance, job.job());

        // Every pixel must have been set, colour and alpha.
        const auto pixels = static_cast<long long>(frame.PixelCount());
        if (job.rgbCalls() < pixels || job.alphaCalls() < pixels) {
            throw HostError(filter.handler->row().serverName + " left the frame unfiltered");
        }
        job.outputPlanes();  // clears any pixel left unset
        progress.push_back(job.progress());
        // The result becomes the next filter's input, and the old input's buffer takes the next
        // output. A throw above skips this, so a refused result never becomes frame.
        std::swap(frame, spare);
    }
    return progress;
}

void ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                  PlanarFrame &frame, double time, std::int32_t fixedVersion,
                  const FilterProgress &onProgress) {
    for (const FilterStep &step : steps) {
        const Handler filter(module, *step.row, fixedVersion);
        // Declared after the handler, so that the instance is destroyed first: locals go in
        // reverse order.
        OwnedInstance instance(filter, filter.CreateRequired(step.row->serverName));
        filter.Load(instance.get(), step.records);
        InstanceProgress progress;
        if (onProgress)
            progress = [&](std::size_t, const ProgressLog &log) { onProgress(step, log); };
        ApplyFilters({{&filter, instance.get()}}, frame, time, progress);
    }
}

Frame ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                   const Frame &frame, double time, std::int32_t fixedVersion,
                   const FilterProgress &onProgress) {
    if (steps.empty()) return frame;
    PlanarFrame planes = ToPlanes(frame);
    ApplyFilters(module, steps, planes, time, fixedVersion, onProgress);
    return Interleaved(planes);
}
