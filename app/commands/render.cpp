// glimmerhost render: ray-traced frames of a scene, shaded through the module's shaders and
// finished by the scene's image filters, written as PNG or TGA.
#include <iostream>
#include <regex>

#include "app/cli.h"
#include "app/frame_guard.h"
#include "standin/base/frame_names.h"
#include "standin/frames/progress_bar.h"
#include "standin/io/image_output.h"
#include "standin/session/pipeline.h"

namespace {

struct RenderCommandOptions {
    std::string scene, output, frame, frames, size, camera;
    FilterServerOptions filters;
    int antialias = 1;
    bool quiet = false, alpha = false, force = false;
};

// The overrides of the scene's image size and camera, for a preview without editing it.
void ApplyOverrides(const RenderCommandOptions &opts, Scene &scene, RenderOptions &render) {
    if (!opts.size.empty()) {
        static const std::regex size(R"(^(\d{1,5})x(\d{1,5})$)");
        std::smatch match;
        const bool ok = std::regex_match(opts.size, match, size) && std::stoi(match[1]) >= 1 &&
                        std::stoi(match[1]) <= 16384 && std::stoi(match[2]) >= 1 &&
                        std::stoi(match[2]) <= 16384;
        if (!ok) {
            throw UsageError("--size \"" + opts.size +
                             "\": expected WIDTHxHEIGHT, 1 to 16384 pixels each way");
        }
        scene.settings.width = std::stoi(match[1]);
        scene.settings.height = std::stoi(match[2]);
    }
    if (!opts.camera.empty()) {
        const SceneItem *camera = scene.FindByName(ItemKindCamera, opts.camera);
        if (!camera) {
            std::vector<std::string> names;
            for (const SceneItem &item : scene.Items(ItemKindCamera)) names.push_back(item.name);
            std::string known;
            for (const std::string &name : names) known += (known.empty() ? "" : ", ") + name;
            throw UsageError("--camera: the scene has no camera \"" + opts.camera + "\"" +
                             CloseNamesHint(opts.camera, names, " (its cameras: " + known + ")"));
        }
        render.camera = camera->id;
    }
}

void RunRender(const GlobalOptions &options, const RenderCommandOptions &opts,
               const CLI::App &command) {
    HostSession session = OpenSession(options, opts.scene);
    session.host().quietMessages = opts.quiet;
    RenderOptions renderOptions;
    renderOptions.antialias = opts.antialias;
    ApplyOverrides(opts, session.host().scene, renderOptions);
    const SceneSettings &settings = session.host().scene.settings;
    std::int32_t first = settings.firstFrame, last = settings.lastFrame;
    if (!opts.frame.empty()) first = last = ParseFrameNumber(opts.frame, "--frame");
    if (!opts.frames.empty()) ParseFrameRange(opts.frames, first, last);
    const std::int64_t count = RequireFrameCount(first, last, opts.frames, opts.force);
    if (last > first && !HasFrameNumber(opts.output)) {
        throw UsageError("-o " + opts.output + ": several frames need %04d in the file name");
    }
    // Every frame's file, before any is rendered: a %d in a folder's name gives each frame
    // its own folder. (A frame renders far slower than its name is checked.)
    for (std::int64_t each = first; each <= last; ++each) {
        RequireOutputImage(FramePath(opts.output, static_cast<std::int32_t>(each)), opts.force);
    }
    std::string outside = FrameOutsideScene(session.host().scene, first);
    if (outside.empty()) outside = FrameOutsideScene(session.host().scene, last);
    if (!outside.empty()) PrintWarning(outside);
    // The scene's filters, those named on the command line tuned in place or added after them.
    FramePipeline pipeline(session, renderOptions, FilterSteps(session, command), opts.alpha);
    const bool showProgress = !opts.quiet && ProgressBar::StandardErrorIsTerminal();
    // Counted in 64 bits: the last frame may be the largest 32-bit number.
    for (std::int64_t each = first; each <= last; ++each) {
        const auto frame = static_cast<std::int32_t>(each);
        const std::string label = "frame " + std::to_string(frame) +
                                  (count > 1 ? " (" + std::to_string(each - first + 1) + " of " +
                                                   std::to_string(count) + ")"
                                             : "");
        ProgressBar bar(std::cerr, label, showProgress);
        pipeline.onRow = [&bar](const Frame &image, int rows) {
            bar.Update(static_cast<std::uint64_t>(rows), static_cast<std::uint32_t>(image.height),
                       false);
        };
        pipeline.onFiltering = [&bar] { bar.Note("filtering"); };
        const Frame image = pipeline.Run(frame);
        const std::string path = FramePath(opts.output, frame);
        bar.Note("writing " + path);
        WriteImage(image, path);
        bar.Finish();
        if (!opts.quiet) std::cout << path << "\n";
    }
}
}  // namespace

void AddRenderCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<RenderCommandOptions>();
    CLI::App *command = app.add_subcommand("render", "Render frames of a scene to PNG or TGA");
    SetUsage(*command,
             "SCENE -o OUT [--frame N | --frames A-B] [--aa N] [--size WxH] [--camera NAME] "
             "[--server NAME [--object NAME] [--surface NAME] [--record TEXT]... [--set "
             "'LABEL=VALUE']...]... [--alpha] [--force] "
             "[--quiet]");
    command->add_option("scene", opts->scene, "Scene file (JSON)")->required();
    command
        ->add_option("-o,--output", opts->output, "Output image; %04d stands for the frame number")
        ->required();
    auto *frame = command->add_option("--frame", opts->frame, "Render this frame only");
    command->add_option("--frames", opts->frames, "Render frames A to B (each as --frame takes it)")
        ->excludes(frame);
    command->add_option("--aa", opts->antialias, "N x N samples per pixel")
        ->check(CLI::Range(1, 16));
    command->add_option("--size", opts->size, "Image size WIDTHxHEIGHT instead of the scene's");
    command->add_option("--camera", opts->camera, "Render from this camera (default: the first)");
    command->add_flag("--alpha", opts->alpha,
                      "Keep the frame's alpha (coverage; colours unchanged) rather than write an "
                      "opaque picture (also the scene's \"alpha\")");
    AddFilterServerOptions(*command, opts->filters, true);
    command->add_flag("--force", opts->force,
                      "Render a range of more than 10000 frames (refused without it), and write "
                      "where the output is no regular file (a FIFO, a device, a file in /dev)");
    command->add_flag("--quiet", opts->quiet,
                      "No progress bar, no messages and no list of the files written");
    command->callback([&options, opts, command] { RunRender(options, *opts, *command); });
}
