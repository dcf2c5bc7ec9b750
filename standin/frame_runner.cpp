/*
 * Drives shader servers through a render and passes each finished image through the filters.
 * BeginRender comes before the frames and EndRender after them, while RunFrame runs once per
 * frame: it sets the time, evaluates the samples, then filters. Callbacks that a server's table
 * leaves null are skipped.
 */
#include "standin/frame_runner.h"

#include <string>

#include "standin/host.h"

void FrameRunner::BeginRender() {
    for (const RenderServer &s : shaders_) {
        if (s.handler->shader.init) s.handler->shader.init(s.instance);
    }
}

Frame FrameRunner::RunFrame(std::int32_t frame, double time, std::vector<SurfaceSample> &samples,
                            const Frame &rendered) {
    // The frame's time, for the host's services and every shader.
    CurrentHost().time = time;
    for (const RenderServer &s : shaders_) {
        if (s.handler->shader.newTime) s.handler->shader.newTime(s.instance, frame, time);
    }

    // All surface samples first, in the host's order.
    for (SurfaceSample &each : samples) {
        // With two shaders, indices 0 and 1 pass and 2 throws; the samples before it have been
        // evaluated by then.
        if (each.shader >= shaders_.size()) {
            throw HostError("sample for shader " + std::to_string(each.shader) + " of " +
                            std::to_string(shaders_.size()));
        }
        const RenderServer &s = shaders_[each.shader];
        if (s.handler->shader.evaluate) s.handler->shader.evaluate(s.instance, &each.sample);
    }

    // Then the finished image through the filters.
    filterProgress_.clear();
    Frame image = rendered;
    for (const RenderServer &f : filters_) {
        // The job copies image into its own planes, so image can be overwritten with the output
        // below.
        FrameJob job(image, time);
        if (f.handler->filter.process) f.handler->filter.process(f.instance, job.job());
        filterProgress_.push_back(job.progress());
        image = job.output();
    }
    return image;
}

void FrameRunner::EndRender() {
    for (const RenderServer &s : shaders_) {
        if (s.handler->shader.cleanup) s.handler->shader.cleanup(s.instance);
    }
}
