// glimmerhost filter: image filters over an image file, as a render applies them to a frame.
#include <iostream>
#include <map>

#include "app/cli.h"
#include "standin/frames/filter_stack.h"
#include "standin/frames/progress_bar.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace {
struct FilterOptions {
    std::vector<std::string> files;  // [SCENE] IN OUT
    FilterServerOptions filters;
    std::optional<int> frame;
    bool quiet = false, force = false;
};

void RunFilter(const GlobalOptions &options, const FilterOptions &filter, const CLI::App &command) {
    const bool withScene = filter.files.size() == 3;
    const std::string &inputPath = filter.files[withScene ? 1 : 0];
    const std::string &outputPath = filter.files[withScene ? 2 : 1];
    RequireOutputImage(outputPath, filter.force);
    HostSession session = OpenSession(options, withScene ? filter.files[0] : "");
    const Scene &scene = session.host().scene;

    // The filters named on the command line, or else the scene's stack.
    const std::vector<FilterStep> steps = FilterSteps(session, command);
    if (steps.empty()) {
        throw UsageError("no filters: name them with --server or in the scene's \"filters\"");
    }

    const int frameNumber = filter.frame.value_or(scene.settings.firstFrame);
    const double time = frameNumber / scene.settings.framesPerSecond;
    session.host().time = time;

    // The frame by channel: read while the first filter runs, and written while the last one
    // does. Unless writing sets the pace, the filters do, and reading keeps off their
    // processor.
    ImageOutput output(outputPath);
    ImageInput input(inputPath, output.SetsThePace() ? HelperPlacement::Anywhere
                                                     : HelperPlacement::OffStartingProcessor);

    // A progress bar per filter while standard error is a terminal.
    session.host().quietMessages = filter.quiet;
    const bool showProgress = !filter.quiet && ProgressBar::StandardErrorIsTerminal();
    std::map<const FilterStep *, ProgressBar> bars;
    const FilterProgress progress = [&](const FilterStep &step, const ProgressLog &log) {
        auto found = bars.find(&step);
        if (found == bars.end()) {
            found = bars.emplace(&step, ProgressBar(std::cerr, step.row->serverName, showProgress))
                        .first;
        }
        found->second.Update(log);
    };
    ApplyFilters(session.module(), steps, input.frame(), time, options.activationVersion, progress,
                 {&input, &output});
}
}  // namespace

void AddFilterCommand(CLI::App &app, const GlobalOptions &options) {
    auto filter = std::make_shared<FilterOptions>();
    CLI::App *command = app.add_subcommand(
        "filter", "Image filters over an image file (PNG, TGA, BMP or JPEG in; PNG or TGA out)");
    command->add_option("files", filter->files, "[SCENE] IN OUT")->required()->expected(2, 3);
    SetUsage(*command,
             "[SCENE] IN OUT [--server NAME [--record TEXT]... [--set 'LABEL=VALUE']...]... "
             "[--frame N] [--quiet] [--force]");
    AddFilterServerOptions(*command, filter->filters);
    command->add_option("--frame", filter->frame, "Frame number (default: the scene's first)");
    command->add_flag("--quiet", filter->quiet, "No progress bar and no messages");
    command->add_flag("--force", filter->force, ForceOutputHelp);
    command->callback([&options, filter, command] { RunFilter(options, *filter, *command); });
}
