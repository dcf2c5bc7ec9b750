// The page's previews: each render under the page's ticket, its rows as they are done, and its
// stop.
#include <chrono>

#include "app/studio/http_json.h"
#include "app/studio/server.h"

using nlohmann::json;

// Previews: each render under the page's ticket, its rows as they are done, and its stop.
void StudioServer::RouteRenders() {
    httplib::Server &http = *http_;
    http.Post("/api/render", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  std::int64_t took = 0;
                  const std::string png = Render(RequestJson(req), took);
                  res.set_header("X-Render-Milliseconds", std::to_string(took));
                  res.set_content(png, "image/png");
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
// taking the page's working "records", or left out ("bypass"), for the panel's live preview
// and its before and after.
std::string StudioServer::Render(const json &body, std::int64_t &took) {
    const std::string ticket = TextField(body, "ticket");
    const std::int32_t frame =
        body.contains("frame") ? IntegerField(body, "frame", INT32_MIN, INT32_MAX) : firstFrame_;
    const std::int32_t width = body.contains("width") ? IntegerField(body, "width", 1, 4096) : 320;
    const std::int32_t height =
        body.contains("height") ? IntegerField(body, "height", 1, 4096) : 180;
    const bool bypass = body.value("bypass", false);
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
            } else if (body.contains("records")) {
                const std::vector<std::string> records = RecordsOf(body["records"]);
                scene = scene_->Trial(place, &records);
            } else {
                scene = scene_->scene();
            }
        }
    }
    scene.settings.width = width;
    scene.settings.height = height;
    const std::shared_ptr<PreviewRender> render =
        renders_.Start(ticket, width, height, !scene.settings.alpha);
    // However the render ends, the page has no more use for its rows.
    struct Release {
        PreviewRender &render;
        ~Release() { render.Release(); }
    } release{*render};
    const auto start = std::chrono::steady_clock::now();
    std::string png = moduleThread_->Call(ModuleThread::Length::Long, [&](HostSession &) {
        return RenderPreview(*moduleThread_, options_, meshes_, std::move(scene), frame, *render);
    });
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
               .count();
    return png;
}
