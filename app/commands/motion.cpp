// glimmerhost motion: every item's position, rotation and scale per frame after its motion
// handlers, and the file each replaced object's handler names, one JSON line per item.
#include "standin/services/motion.h"

#include <iostream>

#include "app/cli.h"
#include "app/frame_guard.h"
#include "standin/module/records.h"

namespace {
struct MotionOptions {
    std::string scene, frames;
    bool force = false;
};

nlohmann::json Triple(const Vec3 &v) { return nlohmann::json::array({v[0], v[1], v[2]}); }

void RunMotion(const GlobalOptions &options, const MotionOptions &opts) {
    HostSession session = OpenSession(options, opts.scene);
    std::int32_t first = session.host().scene.settings.firstFrame;
    std::int32_t last = session.host().scene.settings.lastFrame;
    if (!opts.frames.empty()) ParseFrameRange(opts.frames, first, last);
    RequireFrameCount(first, last, opts.frames, opts.force);

    SceneAnimation animation(session.module(), session.host(), options.activationVersion);
    for (std::int64_t frame = first; frame <= last; ++frame) {
        for (const ItemFrame &item : animation.Frame(static_cast<std::int32_t>(frame))) {
            nlohmann::ordered_json line;
            line["frame"] = frame;
            line["item"] = item.name;
            line["position"] = Triple(item.position);
            line["rotation"] = Triple(item.rotationDegrees);
            line["scale"] = Triple(item.scale);
            if (item.replaced) {
                line["replacement"] = item.replacement
                                          ? nlohmann::ordered_json(BytesAsText(*item.replacement))
                                          : nullptr;
            }
            std::cout << line.dump(-1, ' ', true) << "\n";
        }
    }
}
}  // namespace

void AddMotionCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<MotionOptions>();
    CLI::App *command = app.add_subcommand(
        "motion",
        "Items' position, rotation (degrees) and scale per frame after their motion "
        "handlers, and replacement file names");
    command->add_option("scene", opts->scene, "Scene file (JSON)")->required();
    command->add_option("--frames", opts->frames, "Frames A-B (default: the scene's range)");
    command->add_flag("--force", opts->force, "Print a range of more than 10000 frames");
    command->callback([&options, opts] { RunMotion(options, *opts); });
}
