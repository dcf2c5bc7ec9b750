/*
 * Renders a frame, filters it and drops its alpha unless that is kept. The constructor prepares
 * the host for the scene's size before making the renderer, which Run then uses for each frame.
 */
#include "standin/session/pipeline.h"

FramePipeline::FramePipeline(HostSession &session, RenderOptions options,
                             std::vector<FilterStep> filters, bool keepAlpha)
    : session_(session),
      filters_(std::move(filters)),
      keepAlpha_(keepAlpha || session.host().scene.settings.alpha) {
    const SceneSettings &settings = session.host().scene.settings;
    session.host().BeginRender(settings.width, settings.height);
    renderer_ = std::make_unique<Renderer>(session.module(), session.host(), options);
}

FramePipeline::~FramePipeline() = default;

Frame FramePipeline::Run(std::int32_t frame) {
    // Copied on every run, so a callback assigned after construction still takes effect.
    renderer_->onRow = onRow;
    Frame image = renderer_->RenderFrame(frame);
    if (!filters_.empty()) {
        if (onFiltering) onFiltering();
        const double time = frame / session_.host().scene.settings.framesPerSecond;
        image =
            ApplyFilters(session_.module(), filters_, image, time, session_.activationVersion());
    }
    // Comes last, so the filters still receive the rendered coverage in alpha.
    if (!keepAlpha_) MakeOpaque(image);
    return image;
}
