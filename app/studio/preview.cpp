/*
 * Renders a scene in a module session of its own and hands the picture over while it grows. The
 * rendering thread copies finished rows into a PreviewRender under its mutex, and other threads
 * take them from there, wait for the first picture or ask for a stop. PreviewRenders finds these
 * objects by ticket and keeps a limited number of them. A stop is noticed between rows, where it
 * ends the render as an exception.
 */
#include "app/studio/preview.h"

#include <algorithm>
#include <regex>

#include "app/studio/scene.h"
#include "standin/session/filters.h"
#include "standin/session/pipeline.h"

// The size is known from the start, but the pixels are allocated only when the first rows arrive.
PreviewRender::PreviewRender(std::int32_t width, std::int32_t height, bool opaque)
    : opaque_(opaque), width_(width), height_(height) {}

void PreviewRender::Release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Pixels and row count are reset together, so that RowsFrom then gives no rows instead of
        // reading past an empty buffer.
        rows_ = Frame();
        done_ = 0;
        ended_ = true;
    }
    firstOrEnd_.notify_all();
}

void PreviewRender::FirstDone(FirstPicture first) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        first_ = std::move(first);
    }
    firstOrEnd_.notify_all();
}

std::optional<PreviewRender::FirstPicture> PreviewRender::AwaitFirst(
    std::chrono::milliseconds longest) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Ends at the first picture, at Release or when the time is up; in the last two cases the
    // result may be empty.
    firstOrEnd_.wait_for(lock, longest, [this] { return first_ || ended_; });
    return first_;
}

void PreviewRender::RowsDone(const Frame &frame, std::int32_t rowsDone) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (rows_.pixels.size() != frame.pixels.size()) rows_ = Frame(frame.width, frame.height);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    // rowsDone counts from the top and must not fall below done_, since only the rows between are
    // copied. At width 100, going from 10 to 12 rows copies bytes 4000 to 4800.
    const std::size_t first = static_cast<std::size_t>(done_) * rowBytes;
    const std::size_t last = static_cast<std::size_t>(rowsDone) * rowBytes;
    std::copy(frame.pixels.begin() + static_cast<std::ptrdiff_t>(first),
              frame.pixels.begin() + static_cast<std::ptrdiff_t>(last),
              rows_.pixels.begin() + static_cast<std::ptrdiff_t>(first));
    // Alpha shows where the finished picture will have it only.
    if (opaque_) {
        for (std::size_t at = first + 3; at < last; at += 4) rows_.pixels[at] = 255;
    }
    done_ = rowsDone;
}

PreviewRender::Rows PreviewRender::RowsFrom(std::int32_t from) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    Rows rows;
    rows.width = width_;
    rows.height = height_;
    rows.done = done_;
    // A start past the finished rows gives an empty answer: with 12 done, 10 gives two rows and 50
    // gives none, with from set to 12.
    rows.from = std::clamp(from, 0, done_);
    // Uses the buffer's own width, which is 0 until rows arrive, so the offsets stay within it.
    const std::size_t rowBytes = static_cast<std::size_t>(rows_.width) * 4;
    rows.rgba.assign(rows_.pixels.begin() + static_cast<std::ptrdiff_t>(rows.from * rowBytes),
                     rows_.pixels.begin() + static_cast<std::ptrdiff_t>(rows.done * rowBytes));
    return rows;
}

std::shared_ptr<PreviewRender> PreviewRenders::Start(const std::string &ticket, std::int32_t width,
                                                     std::int32_t height, bool opaque) {
    static const std::regex plain("^[A-Za-z0-9-]{1,40}$");
    if (!std::regex_match(ticket, plain)) {
        throw StudioError(400, "\"ticket\" must be 1 to 40 letters, digits or '-'");
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the oldest is dropped, so that a refused ticket costs no other render its
    // place.
    if (renders_.count(ticket)) throw StudioError(400, "ticket \"" + ticket + "\" is in use");
    if (order_.size() == Kept) {
        // The oldest started goes, even if it still runs. Its shared_ptr keeps it alive for
        // whoever holds it, but its ticket is no longer found and StopAll no longer reaches it.
        renders_.erase(order_.front());
        order_.erase(order_.begin());
    }
    auto render = std::make_shared<PreviewRender>(width, height, opaque);
    renders_[ticket] = render;
    order_.push_back(ticket);
    started_.notify_all();
    return render;
}

std::shared_ptr<PreviewRender> PreviewRenders::Find(const std::string &ticket) const {
    return Await(ticket, std::chrono::milliseconds(0));
}

std::shared_ptr<PreviewRender> PreviewRenders::Await(const std::string &ticket,
                                                     std::chrono::milliseconds longest) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting lets a request for a render arrive before the one that starts it; Find passes zero
    // and so only looks.
    started_.wait_for(lock, longest, [&] { return renders_.count(ticket) != 0; });
    const auto found = renders_.find(ticket);
    if (found == renders_.end()) throw StudioError(404, "no render \"" + ticket + "\"");
    return found->second;
}

void PreviewRenders::StopAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // This only asks: a render under way ends at its next row, and this call does not wait for it.
    for (auto &[ticket, render] : renders_) render->Stop();
}

namespace {
// A preview's session: a fresh copy of the module over the scene, so that the preview is what a
// new glimmerhost process renders of it, random draws included.
class PreviewSession {
public:
    PreviewSession(const SessionOptions &options, Scene scene)
        : session_(OpenFreshSession(options, std::move(scene), shownAtStart_)) {
        session_.host().quietMessages = true;
    }
    // The render memory is the fresh module's, which is unloaded with the session: no module
    // is left that could remember a block, so the blocks go rather than being kept.
    ~PreviewSession() { session_.host().renderMemory.clear(); }
    PreviewSession(const PreviewSession &) = delete;
    PreviewSession &operator=(const PreviewSession &) = delete;

    HostSession &session() { return session_; }

private:
    // Must stay declared before session_: members are initialized in this order, and session_'s
    // initializer uses it.
    Notes shownAtStart_;  // the scene's notes, which the studio showed when it started
    HostSession session_;
};
}  // namespace

// Must run on the module's thread, since brief work is run from here between rows. The mesh cache
// is the caller's and must outlive the call.
Frame RenderPreview(ModuleThread &thread, const SessionOptions &options, MeshCache &meshes,
                    Scene scene, std::int32_t frame, PreviewRender &render, bool rows) {
    // A render stopped while it waited its turn ends before a fresh module is opened for it.
    if (render.stopped()) throw RenderStopped{};
    PreviewSession preview(options, std::move(scene));
    RenderOptions renderOptions;
    renderOptions.meshes = &meshes;
    FramePipeline pipeline(preview.session(), renderOptions, SceneFilterSteps(preview.session()),
                           false);
    // Rows are handed over before the stop is checked, so the last finished ones still count.
    // Without rows nothing is handed over, but stops and brief work are still served.
    pipeline.onRow = [&](const Frame &image, int rowsDone) {
        if (rows) render.RowsDone(image, rowsDone);
        // The exception unwinds through pipeline and preview, so the fresh session is closed on a
        // stop as well.
        if (render.stopped()) throw RenderStopped{};
        thread.RunWaitingBriefWork();
    };
    return pipeline.Run(frame);
}
