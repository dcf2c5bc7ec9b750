// glimmerhost farm: renders and filters of frame sequences spread over a Slurm cluster as a
// job array, one task a chunk of consecutive frames, each task running glimmerhost itself;
// and the status of such a job.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "app/cli.h"
#include "app/farm/farm_run.h"
#include "app/farm/slurm.h"
#include "standin/base/files.h"
#include "standin/base/frame_names.h"

namespace {
// Frames a task unless --chunk says otherwise.
constexpr int DefaultChunk = 10;

// Serves both submitting commands: render fills output, filter takes its output from files. The
// values of the options handed on are bound so that CLI11 can check them, but PassedOn takes the
// words from the command itself.
struct FarmOptions {
    std::vector<std::string> files;  // SCENE (render), or [SCENE] IN OUT (filter)
    std::string output, frames, folder;
    std::vector<std::string> sbatch;
    int chunk = DefaultChunk, maxRunning = 0;
    bool resume = false, quiet = false;
    // Handed on to each task's glimmerhost as given (they are read there).
    int antialias = 1;
    std::string size, camera;
    bool alpha = false;
    FilterServerOptions filters;
};

// Works on the text of the path and the current folder only, so the file need not exist and
// symbolic links are not resolved. In /work, "out/../f%04d.png" becomes "/work/f%04d.png", with
// the frame pattern kept.
std::string Absolute(const std::string &path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// This program as the tasks start it: the same build, by its full path.
std::string OwnProgram() {
    std::error_code error;
    // On Linux this link leads to the running executable, however it was called, so neither the
    // PATH nor the current folder matters to a task.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("cannot find glimmerhost's own file: " + error.message());
    return path.string();
}

// The global options as every task must see them, files named absolutely.
std::vector<std::string> GlobalWords(const GlobalOptions &options) {
    // The program comes first because these words begin each task's command line; the subcommand
    // and its arguments are appended after them.
    std::vector<std::string> words{OwnProgram()};
    if (!options.modulePath.empty())
        words.insert(words.end(), {"--module", Absolute(options.modulePath)});
    // 0 means not given, and the option is then left out, so that the task's glimmerhost applies
    // its own default.
    if (options.activationVersion) {
        words.insert(words.end(),
                     {"--activation-version", std::to_string(options.activationVersion)});
    }
    for (const std::string &service : options.without)
        words.insert(words.end(), {"--without", service});
    return words;
}

// The options of the command that the tasks take as given, in the order given (a --record
// belongs to the --server before it).
std::vector<std::string> PassedOn(const CLI::App &command, const std::set<std::string> &names) {
    // Only options the user gave are in parse_order(), so defaults such as --aa 1 are not written
    // out. "--server A --record x --alpha" yields those same five words when all three names are
    // in the set.
    std::vector<std::string> words;
    std::map<const CLI::Option *, std::size_t> taken;
    for (const CLI::Option *option : command.parse_order()) {
        const std::size_t index = taken[option]++;
        const std::string name = option->get_lnames().empty() ? "" : option->get_lnames().front();
        if (!names.count(name)) continue;
        words.push_back("--" + name);
        // A type size of 0 marks a flag, which is passed by its name alone; any other option is
        // followed by the value of this occurrence.
        if (option->get_type_size() != 0) words.push_back(option->results().at(index));
    }
    return words;
}

// The checks every farm command makes before it submits anything, and the request.
FarmRequest Prepare(const FarmOptions &opts, const std::string &command, const std::string &output,
                    std::int32_t first, std::int32_t last) {
    if (opts.chunk < 1) {
        throw UsageError("--chunk " + std::to_string(opts.chunk) +
                         ": a chunk holds at least one frame");
    }
    // Without a number in the name all tasks would write to the same file.
    if (!HasFrameNumber(output)) {
        throw UsageError("output \"" + output +
                         "\": the farm writes a file a frame; put %04d in the name for the "
                         "frame number");
    }
    // Tested on the first frame's path only, as a sample for the sequence. Passing false for force
    // means the farm does not write to devices or FIFOs.
    RequireOutputImage(FramePath(output, first), false);
    FarmRequest request;
    // The output is made absolute so that it means the same file whatever folder a task starts in;
    // callers reuse plan.output for the task's command line.
    request.plan = {command, Absolute(output), first, last, opts.chunk};
    request.folder = Absolute(opts.folder.empty() ? FarmFolderFor(output) : opts.folder);
    request.sbatchOptions = opts.sbatch;
    request.maxRunning = opts.maxRunning;
    request.resume = opts.resume;
    request.quiet = opts.quiet;
    return request;
}

void Submit(const FarmRequest &request) {
    RequireCluster();
    const FarmOutcome outcome = RunFarm(request);
    if (outcome.status == 0) {
        if (!request.quiet) std::cout << outcome.message << "\n";
        return;
    }
    // The outcome's number is turned back into the exception the other commands throw for that
    // kind of failure, so callers need no handling of their own for the farm.
    switch (outcome.status) {
        case 2: throw UsageError(outcome.message);
        case ToolFailureStatus: throw ToolFailure(outcome.message);
        case 1: throw std::runtime_error(outcome.message);
        default: {
            // Stopped by a signal: said so, then ended by it as the program would have been.
            std::cerr << "glimmerhost: " << outcome.message << "\n";
            // A status of 128 plus the signal's number is the shell's convention: 130 gives 2,
            // which is SIGINT. The default action is restored first, as an installed handler would
            // catch the raise instead of letting it end the process.
            const int signal = outcome.status - 128;
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            // Reached only if the raised signal did not end the process, so that Submit does not
            // return as if the job had succeeded.
            throw std::runtime_error(outcome.message);
        }
    }
}

void FramesOf(const FarmOptions &opts, std::int32_t &first, std::int32_t &last) {
    // Without --frames the caller's values stay: the scene's range for render. The filter command
    // refuses missing frames before it calls this.
    if (!opts.frames.empty()) ParseFrameRange(opts.frames, first, last);
}

void RunFarmRender(const GlobalOptions &options, const FarmOptions &opts, const CLI::App &command) {
    // The scene and the filters named are read here, so that bad ones are refused at once.
    HostSession session = OpenSession(options, opts.files.front());
    // The steps are not kept; the call is made for its errors and warnings, which then appear
    // before submission and not in a task's log.
    FilterSteps(session, command);
    std::int32_t first = session.host().scene.settings.firstFrame;
    std::int32_t last = session.host().scene.settings.lastFrame;
    FramesOf(opts, first, last);
    FarmRequest request = Prepare(opts, "render", opts.output, first, last);
    request.arguments = GlobalWords(options);
    // The order is program, global options, render, scene, -o and output, then the options passed
    // on. The scene and output are absolute for the tasks' sake.
    request.arguments.insert(request.arguments.end(),
                             {"render", Absolute(opts.files.front()), "-o", request.plan.output});
    // Options of the farm itself, such as --chunk and --sbatch, are left out as render does not
    // take them; --frames travels in the plan.
    const std::vector<std::string> passed =
        PassedOn(command, {"aa", "size", "camera", "alpha", "server", "record", "set"});
    request.arguments.insert(request.arguments.end(), passed.begin(), passed.end());
    Submit(request);
}

void RunFarmFilter(const GlobalOptions &options, const FarmOptions &opts, const CLI::App &command) {
    // The option accepts two or three files, so three means that a scene comes first, and the
    // input and output each move up by one.
    const bool withScene = opts.files.size() == 3;
    const std::string &input = opts.files[withScene ? 1 : 0];
    const std::string &output = opts.files[withScene ? 2 : 1];
    HostSession session = OpenSession(options, withScene ? opts.files[0] : "");
    // With neither a --server nor filters in the scene, the job would have nothing to apply.
    if (FilterSteps(session, command).empty()) {
        throw UsageError("no filters: name them with --server or in the scene's \"filters\"");
    }
    if (opts.frames.empty()) throw UsageError("--frames A-B: the farm needs the frames to filter");
    std::int32_t first = 0, last = 0;
    FramesOf(opts, first, last);
    if (!HasFrameNumber(input)) {
        throw UsageError("input \"" + input + "\": put %04d in the name for the frame number");
    }
    // Only the first frame's file is tested; a gap later in the sequence is not noticed here.
    if (access(FramePath(input, first).c_str(), R_OK) != 0) {
        throw UsageError("input \"" + FramePath(input, first) + "\": no such file to read");
    }
    FarmRequest request = Prepare(opts, "filter", output, first, last);
    request.arguments = GlobalWords(options);
    request.arguments.push_back("filter");
    if (withScene) request.arguments.push_back(Absolute(opts.files[0]));
    request.arguments.insert(request.arguments.end(), {Absolute(input), request.plan.output});
    const std::vector<std::string> passed = PassedOn(command, {"server", "record", "set"});
    request.arguments.insert(request.arguments.end(), passed.begin(), passed.end());
    Submit(request);
}

// The options of both submitting commands.
void AddSubmitOptions(CLI::App &command, FarmOptions &opts) {
    command.add_option("--frames", opts.frames, "Frames A to B (each as --frame takes it)");
    command.add_option("--chunk", opts.chunk,
                       "Consecutive frames a task, in one glimmerhost process (default " +
                           std::to_string(DefaultChunk) + ")");
    // 0 is the stored default and stands for no limit. The check refuses it as typed input, so the
    // limit is lifted by leaving the option out.
    command
        .add_option("--max-running", opts.maxRunning, "Tasks at work at once (default: no limit)")
        ->check(CLI::PositiveNumber);
    command.add_flag("--resume", opts.resume,
                     "Submit only the chunks with a frame whose file does not exist");
    // One value per --sbatch, so that a file name after it is not taken as a second one. The
    // values begin with dashes themselves, which is why the help joins them with an equals sign.
    command
        .add_option("--sbatch", opts.sbatch,
                    "An sbatch option for the job, as an #SBATCH line takes it "
                    "(--sbatch=--partition=render --sbatch=--time=30); repeatable")
        ->allow_extra_args(false);
    command.add_option("--dir", opts.folder,
                       "Folder of the batch script, logs and record (default: beside the "
                       "output, named after it: out/f.farm for out/f%04d.png)");
    command.add_flag("--quiet", opts.quiet, "No progress and no summary");
}

// A submitting command: its usage line (the part before and after the options all share),
// and those options.
CLI::App *AddSubmitCommand(CLI::App &farm, const std::string &name, const std::string &about,
                           const std::string &arguments, const std::string &options,
                           FarmOptions &opts) {
    CLI::App *command = farm.add_subcommand(name, about);
    // Options that only one command has go before the shared --server part; an empty string adds
    // no stray space.
    SetUsage(*command, arguments +
                           " [--chunk N] [--resume] [--max-running N] [--sbatch OPTION]... "
                           "[--dir DIR]" +
                           (options.empty() ? "" : " " + options) +
                           " [--server NAME [--record TEXT]... [--set 'LABEL=VALUE']...]... "
                           "[--quiet]");
    // CLI11 keeps references to the fields of opts, so the caller must keep the object alive until
    // the callback has run.
    AddSubmitOptions(*command, opts);
    AddFilterServerOptions(*command, opts.filters);
    return command;
}

void AddFarmRender(CLI::App &farm, const GlobalOptions &options) {
    // The callback's share keeps alive the object that CLI11 writes into, as this function returns
    // before parsing starts.
    auto opts = std::make_shared<FarmOptions>();
    CLI::App *command = AddSubmitCommand(
        farm, "render", "Render frames of a scene as a Slurm job array, a chunk of frames a task",
        "SCENE -o OUT [--frames A-B]", "[--aa N] [--size WxH] [--camera NAME] [--alpha]", *opts);
    // files is a vector, and without the limit it could take more than one word; RunFarmRender
    // reads only the front element and relies on there being one.
    command->add_option("scene", opts->files, "Scene file (JSON)")->required()->expected(1);
    command
        ->add_option("-o,--output", opts->output, "Output image; %04d stands for the frame number")
        ->required();
    command->add_option("--aa", opts->antialias, "N x N samples per pixel")
        ->check(CLI::Range(1, 16));
    command->add_option("--size", opts->size, "Image size WIDTHxHEIGHT instead of the scene's");
    command->add_option("--camera", opts->camera, "Render from this camera (default: the first)");
    command->add_flag("--alpha", opts->alpha, "Keep the frame's alpha, as render --alpha");
    command->callback([&options, opts, command] { RunFarmRender(options, *opts, *command); });
}

void AddFarmFilter(CLI::App &farm, const GlobalOptions &options) {
    auto opts = std::make_shared<FarmOptions>();
    CLI::App *command = AddSubmitCommand(
        farm, "filter", "Filter a numbered image sequence as a Slurm job array, a chunk a task",
        "[SCENE] IN OUT --frames A-B", "", *opts);
    // The limits guarantee the two or three entries that RunFarmFilter indexes without further
    // tests.
    command->add_option("files", opts->files, "[SCENE] IN OUT (IN and OUT with %04d)")
        ->required()
        ->expected(2, 3);
    command->callback([&options, opts, command] { RunFarmFilter(options, *opts, *command); });
}
}  // namespace

void AddFarmCommand(CLI::App &app, const GlobalOptions &options) {
    CLI::App *farm = app.add_subcommand(
        "farm", "Spread renders and filters of frame sequences over a Slurm cluster");
    // Exactly one subcommand must follow, so a bare "glimmerhost farm" is an error, not a silent
    // success.
    farm->require_subcommand(1);
    farm->footer(
        "Each task runs glimmerhost render (or filter) on its chunk; a task that fails for a "
        "transient cause is requeued, one that fails for bad input stops the job. Start a "
        "cluster on this machine with scripts/slurm-local start.");
    AddFarmRender(*farm, options);
    AddFarmFilter(*farm, options);
    // A shared string for the same reason as the option structs: the callback reads it after this
    // function has returned.
    auto target = std::make_shared<std::string>();
    CLI::App *status =
        farm->add_subcommand("status", "Chunks of a farm job done, running, pending and failed");
    status->add_option("job", *target, "The job's farm folder (out/f.farm) or its Slurm job id")
        ->required();
    status->callback([target] { PrintFarmStatus(*target, std::cout); });
}
