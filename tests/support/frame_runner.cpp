#include "support/frame_runner.h"

#include <string>

#include "standin/frames/filter_stack.h"
#include "standin/services/host.h"

void FrameRunner::BeginRender() {
    for (const RenderServer &s : shaders_) s.handler->Init(s.instance);
}

Frame FrameRunner::RunFrame(std::int32_t frame, double time, std::vector<SurfaceSample> &samples,
                            const Frame &rendered) {
    // The frame's time, for the host's services and every shader.
    CurrentHost().time = time;
    for (const RenderServer &s : shaders_) s.handler->NewTime(s.instance, frame, time);

    // All surface samples first, in the host's order.
    for (SurfaceSample &each : samples) {
        if (each.shader >= shaders_.size()) {
            throw HostError("sample for shader " + std::to_string(each.shader) + " of " +
                            std::to_string(shaders_.size()));
        }
        const RenderServer &s = shaders_[each.shader];
        s.handler->Evaluate(s.instance, each.sample);
    }

    // Then the finished image through the filters.
    if (filters_.empty()) {
        filterProgress_.clear();
        return rendered;
    }
    PlanarFrame image = ToPlanes(rendered);
    filterProgress_ = ApplyFilters(filters_, image, time);
    return Interleaved(image);
}

void FrameRunner::EndRender() {
    for (const RenderServer &s : shaders_) s.handler->Cleanup(s.instance);
}
