#include "app/studio/preview.h"

#include <algorithm>
#include <regex>

#include "app/studio/scene.h"
#include "standin/frames/filter_stack.h"
#include "standin/io/image_output.h"
#include "standin/module/handler.h"
#include "standin/render/renderer.h"

PreviewRender::PreviewRender(std::int32_t width, std::int32_t height, bool opaque)
    : opaque_(opaque), rows_(width, height) {}

void PreviewRender::RowsDone(const Frame &frame, std::int32_t rowsDone) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    const auto begin = frame.pixels.begin() + static_cast<std::ptrdiff_t>(done_ * rowBytes);
    const auto end = frame.pixels.begin() + static_cast<std::ptrdiff_t>(rowsDone * rowBytes);
    auto to = std::copy(begin, end, rows_.pixels.begin() + (begin - frame.pixels.begin()));
    // Alpha shows where the finished picture will have it only.
    if (opaque_) {
        for (auto at = to - (end - begin) + 3; at < to; at += 4) *at = 255;
    }
    done_ = rowsDone;
}

PreviewRender::Rows PreviewRender::RowsFrom(std::int32_t from) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    Rows rows;
    rows.width = rows_.width;
    rows.height = rows_.height;
    rows.done = done_;
    rows.from = std::clamp(from, 0, done_);
    const std::size_t rowBytes = static_cast<std::size_t>(rows_.width) * 4;
    rows.rgba.assign(rows_.pixels.begin() + static_cast<std::ptrdiff_t>(rows.from * rowBytes),
                     rows_.pixels.begin() + static_cast<std::ptrdiff_t>(done_ * rowBytes));
    return rows;
}

std::shared_ptr<PreviewRender> PreviewRenders::Start(const std::string &ticket, std::int32_t width,
                                                     std::int32_t height, bool opaque) {
    static const std::regex plain("^[A-Za-z0-9-]{1,40}$");
    if (!std::regex_match(ticket, plain)) {
        throw StudioError(400, "\"ticket\" must be 1 to 40 letters, digits or '-'");
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (renders_.count(ticket)) throw StudioError(400, "ticket \"" + ticket + "\" is in use");
    if (order_.size() == Kept) {
        renders_.erase(order_.front());
        order_.erase(order_.begin());
    }
    auto render = std::make_shared<PreviewRender>(width, height, opaque);
    renders_[ticket] = render;
    order_.push_back(ticket);
    return render;
}

std::shared_ptr<PreviewRender> PreviewRenders::Find(const std::string &ticket) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = renders_.find(ticket);
    if (found == renders_.end()) throw StudioError(404, "no render \"" + ticket + "\"");
    return found->second;
}

void PreviewRenders::StopAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[ticket, render] : renders_) render->Stop();
}

std::string RenderPreview(ModuleThread &thread, HostSession &session, MeshCache &meshes,
                          Scene scene, std::int32_t frame, PreviewRender &render) {
    if (render.stopped()) throw RenderStopped{};
    session.Begin(std::move(scene), {});
    HostContext &host = session.host();
    RenderOptions options;
    options.meshes = &meshes;
    Renderer renderer(session.module(), host, options);
    renderer.onRow = [&](const Frame &image, int rowsDone) {
        render.RowsDone(image, rowsDone);
        if (render.stopped()) throw RenderStopped{};
        thread.RunWaitingBriefWork();
    };
    Frame image = renderer.RenderFrame(frame);
    std::vector<FilterStep> filters;
    for (const ServerUse &use : host.scene.filters) {
        filters.push_back(
            {session.module().Find(ClassName(HandlerClass::ImageFilter), use.server), use.records});
    }
    if (!filters.empty()) {
        const double time = frame / host.scene.settings.framesPerSecond;
        image = ApplyFilters(session.module(), filters, image, time, session.activationVersion());
    }
    if (!host.scene.settings.alpha) MakeOpaque(image);
    return PngBytes(image);
}
