/*
 * Runs a planar frame through filters that take turns with one spare buffer, and can join a stream
 * to each end: the first filter is given a source's rows to await, and the last one's finished
 * rows go to a sink. The source is finished once its filter has run. The sink is finished only
 * after the output has been checked, and abandoned if something throws before that.
 */
#include "standin/frames/filter_stack.h"

#include <utility>

namespace {
// Abandons a sink the stack has started unless it was finished.
class StartedSink {
public:
    explicit StartedSink(FrameSink *sink) : sink_(sink) {}
    ~StartedSink() {
        // sink_ is still set here when an exception left the loop body before Finish.
        if (sink_) sink_->Abandon();
    }
    StartedSink(const StartedSink &) = delete;
    StartedSink &operator=(const StartedSink &) = delete;

    void Finish() {
        // sink_ is cleared before the call, so a Finish that throws is not followed by Abandon.
        if (sink_) std::exchange(sink_, nullptr)->Finish();
    }

private:
    FrameSink *sink_;
};
}  // namespace

std::vector<ProgressLog> ApplyFilters(const std::vector<RenderServer> &filters, PlanarFrame &frame,
                                      double time, const InstanceProgress &onProgress,
                                      const FrameStreams &streams, PlanarFrame *givenSpare) {
    std::vector<ProgressLog> progress;
    PlanarFrame ownSpare;
    PlanarFrame &spare = givenSpare ? *givenSpare : ownSpare;
    for (std::size_t index = 0; index < filters.size(); ++index) {
        const RenderServer &filter = filters[index];
        FrameJob job(frame, spare, time);
        if (onProgress) job.onProgress = [&](const ProgressLog &log) { onProgress(index, log); };
        FrameSource *input = index == 0 ? streams.input : nullptr;
        if (input) job.AwaitInputRows(&input->rows());
        FrameSink *sink = index + 1 == filters.size() ? streams.output : nullptr;
        // Built before Start is called, so a Start that throws also leads to Abandon.
        StartedSink output(sink);
        if (sink) job.PublishFinishedRows(&sink->Start(spare));
        filter.handler->Process(filter.instance, job.job());
        if (input) input->Finish();

        // Every pixel must have been set, colour and alpha.
        if (!job.EveryPixelSet()) {
            throw HostError(filter.handler->row().serverName + " left the frame unfiltered");
        }
        job.outputPlanes();  // clears any pixel left unset
        output.Finish();
        progress.push_back(job.progress());
        // Comes after Finish because the sink was started on spare, and the swap changes what
        // spare holds.
        std::swap(frame, spare);
    }
    return progress;
}

void ApplyFilters(const LoadedModule &module, const std::vector<FilterStep> &steps,
                  PlanarFrame &frame, double time, std::int32_t fixedVersion,
                  const FilterProgress &onProgress, const FrameStreams &streams,
                  PlanarFrame *spare) {
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const FilterStep &step = steps[index];
        const Handler filter(module, *step.row, fixedVersion);
        OwnedInstance instance(filter, filter.CreateRequired(step.row->serverName));
        filter.Load(instance.get(), step.records);
        InstanceProgress progress;
        if (onProgress)
            progress = [&](std::size_t, const ProgressLog &log) { onProgress(step, log); };
        // The streams join the first filter's input and the last one's output.
        const FrameStreams ends = {index == 0 ? streams.input : nullptr,
                                   index + 1 == steps.size() ? streams.output : nullptr};
        // Each call gets a list of one, whose filter is both first and last and would take both
        // streams, so ends holds back those that are not its own. Of three steps, the first gets
        // the input, the second neither and the third the output; a single step gets both.
        ApplyFilters({{&filter, instance.get()}}, frame, time, progress, ends, spare);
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
