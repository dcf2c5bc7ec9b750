// The page's previews: each render under the page's ticket, its first picture and rows as they
// are done, and its stop.
#include <chrono>
#include <optional>

#include "app/studio/http_json.h"
#include "app/studio/server.h"
#include "standin/io/image_output.h"

using nlohmann::json;

namespace {
// How long a request for a render's first picture waits for the render to start, and then for
// the picture.
constexpr std::chrono::seconds FirstPictureWait{5}, FirstPictureRenderWait{60};

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The scene of a render's reduced first picture ("first": {"width", "height"}), if asked.
std::optional<Scene> FirstScene(const json &body, const Scene &scene) {
    if (!body.contains("first")) return std::nullopt;
    const json &first = body["first"];
    if (!first.is_object() || !first.contains("width") || !first.contains("height")) {
        throw StudioError(400, "\"first\" must be {\"width\": W, \"height\": H}");
    }
    Scene reduced = scene;
    reduced.settings.width = IntegerField(first, "width", 1, 4096);
    reduced.settings.height = IntegerField(first, "height", 1, 4096);
    return reduced;
}
}  // namespace

// Previews: each render under the page's ticket, its first picture and rows as they are done,
// and its stop.
void StudioServer::RouteRenders() {
    httplib::Server &http = *http_;
    http.Post("/api/render", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const auto start = std::chrono::steady_clock::now();
                  const std::string png =
                      PngBytes(Render(RequestJson(req), start), PngCompression::Quick);
                  res.set_header("X-Render-Milliseconds", std::to_string(MillisecondsSince(start)));
                  res.set_content(png, "image/png");
              }));
    // A render's first picture, once made; 204 when the render ended without one.
    http.Get("/api/render/first",
             Guarded([this](const httplib::Request &req, httplib::Response &res) {
                 const std::optional<PreviewRender::FirstPicture> first =
                     renders_.Await(req.get_param_value("ticket"), FirstPictureWait)
                         ->AwaitFirst(FirstPictureRenderWait);
                 if (!first) {
                     res.status = 204;
                     return;
                 }
                 res.set_header("X-Render-Milliseconds", std::to_string(first->milliseconds));
                 res.set_content(first->png, "image/png");
             }));
    http.Get("/api/render/rows",
             Guarded([this](const httplib::Request &req, httplib::Response &res) {
                 const std::int32_t from = QueryNumber(req, "from", 0, 0, INT32_MAX);
                 const PreviewRender::Rows rows =
                     renders_.Find(req.get_param_value("ticket"))->RowsFrom(from);
                 res.set_header("X-Rows-From", std::to_string(rows.from));
                 res.set_header("X-Rows-Done", std::to_string(rows.done));
                 res.set_header("X-Rows", std::to_string(rows.height));
                 res.set_header("X-Width", std::to_string(rows.width));
                 res.set_content(std::string(rows.rgba.begin(), rows.rgba.end()),
                                 "application/octet-stream");
             }));
    http.Post("/api/render/stop",
              Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const std::string ticket = TextField(RequestJson(req), "ticket");
                  renders_.Find(ticket)->Stop();
                  Answer(res, 200, json{{"stopped", ticket}});
              }));
}

// Renders a preview on a copy of the scene: as it stands, or with one tool ("tool", "id")
// taking the page's working "records", or the records its panel makes of the page's edits
// ("actions", played as /api/panel plays them over "records"), or left out ("bypass"), for the
// panel's live preview and its before and after.
Frame StudioServer::Render(const json &body, std::chrono::steady_clock::time_point start) {
    const std::string ticket = TextField(body, "ticket");
    const std::int32_t frame =
        body.contains("frame") ? IntegerField(body, "frame", INT32_MIN, INT32_MAX) : firstFrame_;
    const std::int32_t width = body.contains("width") ? IntegerField(body, "width", 1, 4096) : 320;
    const std::int32_t height =
        body.contains("height") ? IntegerField(body, "height", 1, 4096) : 180;
    const bool bypass = body.value("bypass", false);
    const std::optional<std::vector<std::string>> played = PlayedRecords(body);
    Scene scene;
    {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        if (!body.contains("tool")) {
            scene = scene_->scene();
        } else {
            const std::string place = TextField(body, "tool");
            scene_->Tool(place);
            RequireSameTool(place, body);
            if (bypass) {
                scene = scene_->Trial(place, nullptr);
            } else if (played) {
                scene = scene_->Trial(place, &*played);
            } else if (body.contains("records")) {
                const std::vector<std::string> records = RecordsOf(body["records"]);
                scene = scene_->Trial(place, &records);
            } else {
                scene = scene_->scene();
            }
        }
    }
    std::optional<Scene> first = FirstScene(body, scene);
    scene.settings.width = width;
    scene.settings.height = height;
    const std::shared_ptr<PreviewRender> render =
        renders_.Start(ticket, width, height, !scene.settings.alpha);
    // However the render ends, the page has no more use for its rows.
    struct Release {
        PreviewRender &render;
        ~Release() { render.Release(); }
    } release{*render};
    return moduleThread_->Call(ModuleThread::Length::Long, [&](HostSession &) {
        if (first) {
            const Frame picture = RenderPreview(*moduleThread_, options_, meshes_,
                                                std::move(*first), frame, *render, false);
            render->FirstDone({PngBytes(picture, PngCompression::Quick), MillisecondsSince(start)});
        }
        return RenderPreview(*moduleThread_, options_, meshes_, std::move(scene), frame, *render);
    });
}

// The records the tool's panel makes of the page's edits, played on the panel as the page's
// own panel request plays them; none without "actions". StudioError when the panel refuses an
// edit or keeps no records.
std::optional<std::vector<std::string>> StudioServer::PlayedRecords(const json &body) {
    if (!body.contains("actions")) return std::nullopt;
    json asked = {
        {"tool", body.value("tool", json())}, {"actions", body["actions"]}, {"accept", true}};
    for (const char *key : {"id", "records", "choose"}) {
        if (body.contains(key)) asked[key] = body[key];
    }
    const json played = Panel(asked, false);
    if (!played.contains("records")) {
        throw StudioError(400, "the panel kept no records of the edits");
    }
    return RecordsOf(played["records"]);
}
