// glimmerhost render: ray-traced frames of a scene, shaded through the module's shaders and
// finished by the scene's image filters, written as PNG or TGA.
#include <cstdio>
#include <iostream>
#include <regex>

#include "app/cli.h"
#include "standin/filter_stack.h"
#include "standin/images.h"
#include "standin/progress_bar.h"
#include "standin/renderer.h"

namespace {
struct RenderCommandOptions {
    std::string scene, output, frames;
    // -1 means that --frame was not given; the option accepts 0 to 1000000, so the user cannot
    // enter -1.
    int frame = -1;
    int antialias = 1;
};

// "A-B" or "N" into a first and last frame; UsageError otherwise.
void ParseFrames(const std::string &text, std::int32_t &first, std::int32_t &last) {
    std::smatch match;
    // Nine digits at most keep stoi within 32 bits, as 999999999 is below 2147483647. The second
    // number may have its own minus: "-5--2" runs from -5 to -2.
    static const std::regex range(R"(^(-?\d{1,9})(?:-(-?\d{1,9}))?$)");
    if (!std::regex_match(text, match, range)) {
        throw UsageError("--frames \"" + text + "\": expected A-B or N");
    }
    first = std::stoi(match[1].str());
    last = match[2].matched ? std::stoi(match[2].str()) : first;
    if (last < first) throw UsageError("--frames \"" + text + "\": the last frame is before the first");
}

// OUT with %04d (or another %0Nd) replaced by the frame number.
std::string FramePath(const std::string &pattern, std::int32_t frame) {
    // Only the first match is replaced, and the width is a single digit or absent. For frame 7,
    // "f%04d.png" becomes "f0007.png" and "f%d.png" becomes "f7.png". A pattern without a match
    // comes back unchanged, which RunRender relies on to detect a missing frame number.
    static const std::regex number(R"(%0?(\d?)d)");
    std::smatch match;
    if (!std::regex_search(pattern, match, number)) return pattern;
    char digits[32];
    const int width = match[1].matched && !match[1].str().empty() ? std::stoi(match[1].str()) : 0;
    // The number is padded with zeros for "%4d" as well, and a minus counts towards the width: -7
    // at width 4 is "-007". With a width of 9 at most and 11 characters for the longest number,
    // the buffer is large enough.
    std::snprintf(digits, sizeof digits, "%0*d", width, frame);
    return match.prefix().str() + digits + match.suffix().str();
}

std::vector<FilterStep> SceneFilters(const Session &session) {
    std::vector<FilterStep> steps;
    for (const ServerUse &use : session.host->scene.filters) {
        // The step keeps the pointer to the row, so the steps must not be used after the session
        // whose module was searched. An unknown name is refused here, before the first frame is
        // rendered.
        const ServerRow *row = session.module.Find("ImageFilterHandler", use.server);
        if (!row) throw UsageError("the scene's filters name an unknown image filter \"" + use.server + "\"");
        steps.push_back({row, use.records});
    }
    return steps;
}

void RunRender(const GlobalOptions &options, const RenderCommandOptions &opts) {
    if (!IsWritableImageName(opts.output)) throw UsageError("-o " + opts.output + ": write a .png or .tga file");
    Session session = OpenSession(options, opts.scene);
    const SceneSettings &settings = session.host->scene.settings;
    std::int32_t first = settings.firstFrame, last = settings.lastFrame;
    // With --frames this sets both ends to -1 for a moment, and the next line overwrites them.
    // With neither option the scene's own range stands.
    if (opts.frame >= 0 || !opts.frames.empty()) first = last = opts.frame;
    if (!opts.frames.empty()) ParseFrames(opts.frames, first, last);
    // If frames 0 and 1 get the same path, the name has no place for a number and each frame would
    // overwrite the last. A single frame needs no number.
    if (last > first && FramePath(opts.output, 0) == FramePath(opts.output, 1)) {
        throw UsageError("-o " + opts.output + ": several frames need %04d in the file name");
    }
    const std::vector<FilterStep> filters = SceneFilters(session);

    RenderOptions renderOptions;
    renderOptions.antialias = opts.antialias;
    Renderer renderer(session.module, *session.host, renderOptions);
    const bool terminal = ProgressBar::StandardErrorIsTerminal();
    for (std::int32_t frame = first; frame <= last; ++frame) {
        ProgressBar bar(std::cerr, "frame " + std::to_string(frame), terminal);
        // Set anew for every frame because it holds that frame's bar by reference. Finished rows
        // are reported as steps out of a total: row 120 of 480 gives 120 entries, and the log
        // counts as done when row equals rows.
        renderer.onRow = [&bar](int row, int rows) {
            ProgressLog log;
            log.started = true;
            log.total = static_cast<std::uint32_t>(rows);
            log.steps.assign(static_cast<std::size_t>(row), 1);
            log.done = row == rows;
            bar.Update(log);
        };
        Frame image = renderer.RenderFrame(frame);
        // The filters take a time, not a frame number: frame 48 at 24 frames per second is 2
        // seconds.
        const double time = frame / settings.framesPerSecond;
        if (!filters.empty()) image = ApplyFilters(session.module, filters, image, time, options.activationVersion);
        const std::string path = FramePath(opts.output, frame);
        WriteImage(image, path);
        // Printed after the write, so a path on standard output stands for a file that WriteImage
        // has returned from.
        std::cout << path << "\n";
    }
}
}  // namespace

void AddRenderCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<RenderCommandOptions>();
    CLI::App *command = app.add_subcommand("render", "Render frames of a scene to PNG or TGA");
    command->add_option("scene", opts->scene, "Scene file (JSON)")->required();
    command->add_option("-o,--output", opts->output, "Output image; %04d stands for the frame number")
        ->required();
    auto *frame = command->add_option("--frame", opts->frame, "Render this frame only")
                      ->check(CLI::Range(0, 1000000));
    // CLI11 refuses --frame and --frames together, so RunRender need not decide between them.
    command->add_option("--frames", opts->frames, "Render frames A to B")->excludes(frame);
    command->add_option("--aa", opts->antialias, "N x N samples per pixel")->check(CLI::Range(1, 16));
    command->callback([&options, opts] { RunRender(options, *opts); });
}
