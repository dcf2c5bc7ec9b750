// A test fixture: one frame of hand-made surface samples handed to the module as the host
// hands a rendered frame, every sample through the shader that shades it in the host's order,
// then the image through each image filter in turn (the renderer's own path is
// Renderer::RenderFrame and ApplyFilters). Shaders sharing render memory rely on that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/module/handler.h"

// One surface sample and the index of the shader (in the runner's list) that shades it.
struct SurfaceSample {
    std::size_t shader;
    ShadingSample sample;
};

class FrameRunner {
public:
    FrameRunner(std::vector<RenderServer> shaders, std::vector<RenderServer> filters)
        : shaders_(std::move(shaders)), filters_(std::move(filters)) {}

    // The render begins: init of every shader.
    void BeginRender();

    // newTime of every shader, each sample through its shader's evaluate in order (shaded in
    // place), then `rendered` through each filter, each seeing the previous one's output.
    // Returns the filtered image. Throws HostError for a sample naming no shader, or as
    // ApplyFilters does.
    Frame RunFrame(std::int32_t frame, double time, std::vector<SurfaceSample> &samples,
                   const Frame &rendered);

    // The render ends: cleanup of every shader.
    void EndRender();

    // What each filter of the last frame told its progress monitor, in filter order.
    const std::vector<ProgressLog> &filterProgress() const { return filterProgress_; }

private:
    std::vector<RenderServer> shaders_;
    std::vector<RenderServer> filters_;
    std::vector<ProgressLog> filterProgress_;
};
