// The frame pipeline both front ends run: the scene's frame rendered, then its image filters,
// then opaque unless alpha is kept, so that a preview and a rendered file are the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "standin/frames/filter_stack.h"
#include "standin/frames/frames.h"
#include "standin/render/renderer.h"
#include "standin/services/host_session.h"

class FramePipeline {
public:
    // A render of the session's scene at its size (its render memory dropped when that size is
    // not the last render's), with filters after it. keepAlpha keeps the frame's coverage in
    // alpha; the scene's "alpha" keeps it too. Throws what Renderer throws.
    FramePipeline(HostSession &session, RenderOptions options, std::vector<FilterStep> filters,
                  bool keepAlpha);
    ~FramePipeline();
    FramePipeline(const FramePipeline &) = delete;
    FramePipeline &operator=(const FramePipeline &) = delete;

    // Called after each finished row of the render (Renderer::onRow).
    std::function<void(const Frame &frame, int rowsDone)> onRow;
    // Called once the render is done and the filters begin.
    std::function<void()> onFiltering;

    // The finished frame.
    Frame Run(std::int32_t frame);
    // Whether the frames come out opaque.
    bool opaque() const { return !keepAlpha_; }

private:
    HostSession &session_;
    std::vector<FilterStep> filters_;
    bool keepAlpha_;
    std::unique_ptr<Renderer> renderer_;
};
