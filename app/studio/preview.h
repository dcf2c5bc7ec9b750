// The page's preview renders: each has a ticket the page chose, its own stop, and the rows
// finished so far, which the page shows while the render goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/studio/module_thread.h"
#include "standin/frames/frames.h"
#include "standin/render/mesh_sources.h"
#include "standin/session/session.h"

// The page asked a render to stop.
struct RenderStopped {};

class PreviewRender {
public:
    PreviewRender(std::int32_t width, std::int32_t height, bool opaque);

    // Once the render has ended: its rows are not needed any more (the page has the picture),
    // and no first picture will come.
    void Release();

    // A render may make a reduced first picture before the whole one: once made, its PNG and
    // the milliseconds it took from the request.
    struct FirstPicture {
        std::string png;
        std::int64_t milliseconds = 0;
    };
    void FirstDone(FirstPicture first);
    // Waits, up to the time given, for the first picture: it, or nothing once the render has
    // ended without one (or when the time is up).
    std::optional<FirstPicture> AwaitFirst(std::chrono::milliseconds longest) const;

    // Callable from any thread; the render ends at its next row.
    void Stop() { stop_ = true; }
    bool stopped() const { return stop_; }

    // On the render's thread: the frame's rows from the top are done up to rowsDone. The
    // copy is made at the first row, so that renders waiting their turn hold no pixels.
    void RowsDone(const Frame &frame, std::int32_t rowsDone);

    // The finished rows from row `from` on, RGBA, as far as they go; from any thread.
    struct Rows {
        std::int32_t from = 0, done = 0, height = 0, width = 0;
        std::vector<std::uint8_t> rgba;
    };
    Rows RowsFrom(std::int32_t from) const;

private:
    std::atomic<bool> stop_{false};
    const bool opaque_;
    const std::int32_t width_, height_;
    mutable std::mutex mutex_;
    mutable std::condition_variable firstOrEnd_;
    Frame rows_;
    std::int32_t done_ = 0;
    std::optional<FirstPicture> first_;
    bool ended_ = false;
};

// The renders the page knows by ticket: the newest few, finished or not.
class PreviewRenders {
public:
    // A new render under the ticket (a page-made name of 1 to 40 letters, digits and '-');
    // StudioError 400 for another name or one used before.
    std::shared_ptr<PreviewRender> Start(const std::string &ticket, std::int32_t width,
                                         std::int32_t height, bool opaque);
    // StudioError 404 for a ticket it does not know (or no longer keeps).
    std::shared_ptr<PreviewRender> Find(const std::string &ticket) const;
    // The same, for a render whose request may still be on its way: waits up to the time
    // given for the ticket to start.
    std::shared_ptr<PreviewRender> Await(const std::string &ticket,
                                         std::chrono::milliseconds longest) const;
    void StopAll();

private:
    static constexpr std::size_t Kept = 16;
    mutable std::mutex mutex_;
    mutable std::condition_variable started_;
    std::map<std::string, std::shared_ptr<PreviewRender>> renders_;
    std::vector<std::string> order_;  // tickets, oldest first
};

// Renders the scene's frame at the scene's size on the module's thread, its image filters
// applied; opaque unless the scene asks for alpha. It renders on a fresh copy of
// the module loaded with the options, so that the picture equals `glimmerhost render` of the
// same scene and frame bit for bit, noise and jitter included. Object files come from meshes.
// Throws RenderStopped when the render is stopped; between rows, the brief work waiting runs
// on the studio's own session.
// rows: whether its rows are shown as they are done (not those of a first picture).
Frame RenderPreview(ModuleThread &thread, const SessionOptions &options, MeshCache &meshes,
                    Scene scene, std::int32_t frame, PreviewRender &render, bool rows = true);
