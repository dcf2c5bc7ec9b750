// glimmerhost studio: a page on the loopback address where a person opens any tool of a scene
// in its own panel, changes it, watches the render follow, and saves the scene.
#include "app/cli.h"
#include "app/studio_launch.h"

namespace {
struct StudioOptions {
    std::string scene;
    int port = 8765;
};
}  // namespace

void AddStudioCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<StudioOptions>();
    CLI::App *command = app.add_subcommand(
        "studio",
        "Serve a page on 127.0.0.1 to tune the scene's tools in their panels and "
        "watch the render change");
    command->add_option("scene", opts->scene, "Scene file (JSON)")->required();
    command->add_option("--port", opts->port, "Port on 127.0.0.1 (0: a free one, printed)")
        ->check(CLI::Range(0, 65535));
    command->callback([&options, opts] { RunStudio(options, opts->scene, opts->port); });
}
