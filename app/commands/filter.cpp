// glimmerhost filter: image filters over an image file, as a render applies them to a frame.
#include <iostream>
#include <map>

#include "app/cli.h"
#include "app/frame_guard.h"
#include "standin/base/stop_signals.h"
#include "standin/frames/filter_stack.h"
#include "standin/frames/progress_bar.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"
#include "standin/render/filter_sequence.h"

namespace {
struct FilterOptions {
    std::vector<std::string> files;  // [SCENE] IN OUT
    FilterServerOptions filters;
    std::optional<int> frame;
    std::string frames;  // A-B, for numbered names
    bool quiet = false, force = false, resume = false;
};

// The frames a sequence takes: --frame, --frames, or else those whose files exist.
std::vector<std::int32_t> SequenceFrames(const FilterOptions &filter, const FrameNames &input) {
    if (filter.frame) return {*filter.frame};
    if (filter.frames.empty()) {
        std::vector<std::int32_t> found = input.Existing();
        if (found.empty()) throw UsageError("no files named like " + input.pattern());
        return found;
    }
    std::int32_t first = 0, last = 0;
    ParseFrameRange(filter.frames, first, last);
    RequireFrameCount(first, last, filter.frames, filter.force);
    std::vector<std::int32_t> frames;
    for (std::int64_t frame = first; frame <= last; ++frame) {
        frames.push_back(static_cast<std::int32_t>(frame));
    }
    return frames;
}

// The filters named on the command line, or else the scene's stack; there must be one.
std::vector<FilterStep> RequiredFilterSteps(HostSession &session, const CLI::App &command) {
    std::vector<FilterStep> steps = FilterSteps(session, command);
    if (steps.empty()) {
        throw UsageError("no filters: name them with --server or in the scene's \"filters\"");
    }
    return steps;
}

// Clears what a stop says once the sequence is over.
struct StopNoteScope {
    ~StopNoteScope() { SetStopNote(""); }
};

// Numbered images, in_%04d.tga to out_%04d.png: a progress bar of the frames, and the frames
// written at the end, or on a stop.
void RunSequence(const GlobalOptions &options, const FilterOptions &filter, const CLI::App &command,
                 HostSession &session, const FrameNames &input, const FrameNames &output) {
    FilterSequenceOptions sequence;
    sequence.input = input;
    sequence.output = output;
    sequence.frames = SequenceFrames(filter, sequence.input);
    RequireOutputImage(sequence.output.Path(sequence.frames.front()), filter.force);
    const std::vector<FilterStep> steps = RequiredFilterSteps(session, command);
    sequence.framesPerSecond = session.host().scene.settings.framesPerSecond;
    sequence.activationVersion = options.activationVersion;
    sequence.resume = filter.resume;

    session.host().quietMessages = filter.quiet;
    ProgressBar bar(std::cerr, "frames", !filter.quiet && ProgressBar::StandardErrorIsTerminal());
    const StopNoteScope noteScope;
    SetStopNote("glimmerhost: stopped; no frame written");
    FilterSequenceHooks hooks;
    hooks.onFrame = [&bar](std::int32_t frame, std::size_t done, std::size_t count) {
        bar.Update(done, static_cast<std::uint32_t>(count), false);
        bar.Note("frame " + std::to_string(frame) + " (" + std::to_string(done + 1) + " of " +
                 std::to_string(count) + ")");
    };
    hooks.onWritten = [](const std::vector<std::int32_t> &written) {
        SetStopNote("glimmerhost: stopped; frames written: " + FrameRangesText(written));
    };
    const FilterSequenceReport report =
        FilterSequence(session.module(), session.host(), steps, sequence, hooks);
    bar.Finish();
    if (filter.quiet) return;
    if (!report.kept.empty()) std::cout << "frames kept: " << FrameRangesText(report.kept) << "\n";
    std::cout << "frames written: "
              << (report.written.empty() ? "none" : FrameRangesText(report.written)) << "\n";
}

void RunFilter(const GlobalOptions &options, const FilterOptions &filter, const CLI::App &command) {
    const bool withScene = filter.files.size() == 3;
    const std::string &inputPath = filter.files[withScene ? 1 : 0];
    const std::string &outputPath = filter.files[withScene ? 2 : 1];
    if (const std::optional<FrameNames> input = FrameNames::Parse(inputPath)) {
        const std::optional<FrameNames> output = FrameNames::Parse(outputPath);
        if (!output) throw UsageError(outputPath + ": the output of numbered inputs needs %04d");
        HostSession session = OpenSession(options, withScene ? filter.files[0] : "");
        return RunSequence(options, filter, command, session, *input, *output);
    }
    if (!filter.frames.empty() || filter.resume) {
        throw UsageError("--frames and --resume take numbered names (in_%04d.tga)");
    }
    RequireOutputImage(outputPath, filter.force);
    HostSession session = OpenSession(options, withScene ? filter.files[0] : "");
    const Scene &scene = session.host().scene;

    const std::vector<FilterStep> steps = RequiredFilterSteps(session, command);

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
        "filter",
        "Image filters over an image file or a numbered sequence (PNG, TGA, BMP or JPEG in; PNG "
        "or TGA out)");
    command
        ->add_option("files", filter->files,
                     "[SCENE] IN OUT; numbered names (in_%04d.tga out_%04d.png) filter a "
                     "sequence, each frame at its own time")
        ->required()
        ->expected(2, 3);
    SetUsage(*command,
             "[SCENE] IN OUT [--server NAME [--record TEXT]... [--set 'LABEL=VALUE']...]... "
             "[--frame N | --frames A-B] [--resume] [--quiet] [--force]");
    AddFilterServerOptions(*command, filter->filters);
    auto *frame =
        command->add_option("--frame", filter->frame, "Frame number (default: the scene's first)");
    command
        ->add_option("--frames", filter->frames,
                     "Frames A to B of numbered names (default: every number whose file exists)")
        ->excludes(frame);
    command->add_flag("--resume", filter->resume,
                      "Numbered names: keep the outputs already there whole, at the input's size, "
                      "and filter the rest");
    command->add_flag("--quiet", filter->quiet,
                      "No progress bar, no messages and no list of the frames written");
    command->add_flag("--force", filter->force,
                      "Write the output even where it is no regular file (a FIFO, a device, a "
                      "file in /dev), and filter a range of more than 10000 frames");
    command->callback([&options, filter, command] { RunFilter(options, *filter, *command); });
}
