/*
 * Submits chunks of frames as one Slurm array job and waits for it, ending in a FarmOutcome that
 * holds an exit status and a message. RunFarm chooses the chunks, makes sure the folder's last job
 * is over, writes the script, submits it and saves the record, then hands over to Watch.
 * Watch::Follow polls Slurm and the logs in turn until Failure, Cancelled or Ended gives the
 * outcome. The signal handler just sets stopSignal, which Follow checks between steps, so that
 * cancelling runs in ordinary code.
 */
#include "app/farm/farm_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>

#include "app/farm/farm_logs.h"
#include "app/farm/slurm.h"
#include "standin/base/files.h"
#include "standin/base/output_file.h"
#include "standin/base/user_error.h"
#include "standin/frames/progress_bar.h"

namespace {
// Shared by the handler and the polling loop; this type is one a signal handler may write. 0 means
// no signal has come.
volatile std::sig_atomic_t stopSignal = 0;

void NoteStop(int signal) { stopSignal = signal; }

// While it lives, SIGINT, SIGTERM and SIGHUP are noted rather than ending the program, so
// that the job can be cancelled first. A signal the program was started ignoring (nohup's
// SIGHUP) stays ignored: the job runs on.
class StopSignals {
public:
    StopSignals() {
        struct sigaction action = {};
        action.sa_handler = NoteStop;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) {
            // Reads the old action without changing it, so that an ignored signal can be left
            // alone and the destructor can restore all three.
            sigaction(Signals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) sigaction(Signals[i], &action, nullptr);
        }
    }
    ~StopSignals() {
        for (int i = 0; i < 3; ++i) sigaction(Signals[i], &previous_[i], nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    static constexpr int Signals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[3];
};

// Waits the time, or less when a signal arrives.
void Pause(double seconds) {
    // The whole wait goes into the nanoseconds field, which must stay below one second: 0.5
    // becomes 500000000.
    timespec wait{0, static_cast<long>(seconds * 1e9)};
    nanosleep(&wait, nullptr);
}

void WriteWhole(const std::string &path, const std::string &text, mode_t mode) {
    OutputFile file(path);
    const bool written = std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size();
    file.Commit(written);
    // Set on the final path after the commit; chmod is not narrowed by the umask, so the script
    // gets its execute bits.
    chmod(path.c_str(), mode);
}

FarmRecord ReadRecordIfAny(const std::string &folder) {
    const std::string path = FarmRecordFile(folder);
    // A missing or empty file counts as no record: the default one has no jobs, so
    // RequireNoActiveJob returns at once.
    if (FileSize(path) == 0) return {};
    return FarmRecordFromJson(nlohmann::json::parse(ReadWholeFile(path)), path);
}

// Refuses a second job on the same folder while the last one is still at work.
void RequireNoActiveJob(const FarmRecord &record, const std::string &folder) {
    if (record.jobs.empty()) return;
    const std::string &job = record.jobs.back();
    const auto tasks = JobTasks(job);
    if (!tasks) return;
    for (const TaskRecord &task : *tasks) {
        if (TaskActive(task)) {
            throw UserError("job " + job + " is still at work on " + folder +
                            " (glimmerhost farm status " + folder + "); wait for it, or scancel " +
                            job);
        }
    }
}

std::string FramesText(const FarmPlan &plan, int k) {
    return "frames " + std::to_string(plan.ChunkFirst(k)) + "-" + std::to_string(plan.ChunkLast(k));
}

// Follows one submitted job to its end.
class Watch {
public:
    // Made before the job is submitted: the logs are read from where they stand then, so that
    // the new job's lines are told from those of earlier ones.
    Watch(const FarmRequest &request, const std::vector<int> &chunks)
        : request_(request),
          plan_(request.plan),
          chunks_(chunks),
          logs_(request.plan, request.folder, chunks),
          bar_(std::cerr, "frames", !request.quiet && ProgressBar::StandardErrorIsTerminal()) {
        // Counts just the chunks of this job: for frames 1 to 10 by 4, resuming chunks 0 and 2
        // gives 4 + 2 = 6.
        for (int k : chunks_) total_ += plan_.ChunkLast(k) - plan_.ChunkFirst(k) + 1;
    }

    FarmOutcome Follow(const std::string &job) {
        job_ = job;
        int unanswered = 0;  // polls in a row the controller did not answer
        for (;;) {
            if (stopSignal) return Cancelled();
            std::optional<std::vector<TaskRecord>> tasks;
            try {
                tasks = JobTasks(job_);
                unanswered = 0;
            } catch (const std::runtime_error &e) {
                // A busy controller answers later; the job runs on meanwhile.
                if (++unanswered < MostUnanswered) {
                    Pause(0.5);
                    continue;
                }
                // Reached at the 120th failed poll in a row. The job is left running, since losing
                // touch with the controller says nothing about its tasks.
                bar_.Finish();
                return {1, std::string(e.what()) + "; job " + job_ +
                               " runs on (glimmerhost farm "
                               "status " +
                               request_.folder + ")"};
            }
            // Read after the task states, so that a task seen as ended has already written its
            // last lines.
            logs_.Read();
            if (stopSignal) return Cancelled();
            Show(tasks ? *tasks : std::vector<TaskRecord>{});
            if (tasks) {
                // Comes before the test for the end, because a failed job may have no active task
                // left and Ended would then report it as merely missing frames.
                if (auto failed = Failure(*tasks)) return *failed;
                NoteRequeues(*tasks);
            }
            if (!tasks || std::none_of(tasks->begin(), tasks->end(), TaskActive)) return Ended();
            Pause(0.5);
        }
    }

private:
    // About a minute of polls.
    static constexpr int MostUnanswered = 120;

    // The frames the logs report, on the bar (a terminal) or as a line when the count changes.
    void Show(const std::vector<TaskRecord> &tasks) {
        const std::size_t done = logs_.Reported().size();
        int running = 0, pending = 0;
        for (const TaskRecord &task : tasks) {
            // One record can cover several array tasks, so tasks are counted, not records.
            const int count = static_cast<int>(task.tasks.size());
            if (task.state == "RUNNING") running += count;
            if (task.state == "PENDING" || task.state == "REQUEUED") pending += count;
        }
        bar_.Update(done, static_cast<std::uint32_t>(total_), false);
        bar_.Note("job " + job_ + ": " + std::to_string(running) + " chunks running, " +
                  std::to_string(pending) + " pending");
        if (!request_.quiet && !ProgressBar::StandardErrorIsTerminal() && done != shown_) {
            std::cerr << "job " << job_ << ": frames " << done << " of " << total_ << "\n";
        }
        shown_ = done;
    }

    void NoteRequeues(const std::vector<TaskRecord> &tasks) {
        for (const TaskRecord &task : tasks) {
            for (int k : task.tasks) {
                // The map starts a chunk at 0, so a first run is passed over; a count of 1 is
                // reported once, as attempt 2.
                if (task.restarts <= restarts_[k]) continue;
                restarts_[k] = task.restarts;
                if (!request_.quiet) {
                    std::cerr << "job " << job_ << ": chunk " << k << " (" << FramesText(plan_, k)
                              << ") requeued after a transient failure (attempt "
                              << task.restarts + 1 << "; log " << ChunkLog(request_.folder, k)
                              << ")\n";
                }
            }
        }
    }

    // A chunk that ended without success, preferring one glimmerhost failed in; the job is
    // cancelled and the frame named. Chunks cancelled while others still work wait for them:
    // a chunk that fails for bad input cancels the others before it ends itself.
    std::optional<FarmOutcome> Failure(const std::vector<TaskRecord> &tasks) {
        const bool active = std::any_of(tasks.begin(), tasks.end(), TaskActive);
        const TaskRecord *failed = nullptr;
        for (const TaskRecord &task : tasks) {
            if (TaskActive(task) || task.state == "COMPLETED" || task.tasks.empty()) continue;
            if (task.state == "CANCELLED" && active) continue;
            // The first candidate stays unless a later one is FAILED and it is not: TIMEOUT then
            // FAILED picks the second.
            if (!failed || (task.state == "FAILED" && failed->state != "FAILED")) failed = &task;
        }
        if (!failed) return std::nullopt;
        CancelJob(job_);
        bar_.Finish();
        // Reads once more, as the error line may have been written after the read in Follow.
        logs_.Read();
        const int k = failed->tasks.front();
        const std::string where = "frame " + std::to_string(logs_.FirstUnreported(k)) + " (chunk " +
                                  std::to_string(k) + ", " + FramesText(plan_, k) + ")";
        const std::string tail =
            "; job " + job_ + " cancelled; log " + ChunkLog(request_.folder, k);
        // Statuses 2 and 3 are those the task script passes on without a requeue, so the log is
        // asked for the cause and the status becomes the outcome's.
        if (failed->state == "FAILED" && (failed->exitStatus == 2 || failed->exitStatus == 3)) {
            std::string error = logs_.LastError(k);
            // Strips the prefixes in this order: "glimmerhost: error: no scene" becomes "no
            // scene".
            for (const char *prefix : {"glimmerhost: ", "error: "}) {
                if (error.rfind(prefix, 0) == 0) error = error.substr(std::strlen(prefix));
            }
            return FarmOutcome{failed->exitStatus,
                               where + ": " + (error.empty() ? "failed" : error) + tail};
        }
        // Status 75 ends a task only where the cluster does not requeue it.
        const std::string transient = failed->exitStatus == FarmRequeueStatus
                                          ? "; a transient failure, which this cluster does not "
                                            "requeue (its slurm.conf lacks RequeueExit=75)"
                                          : "";
        return FarmOutcome{1, where + ": the task ended " + failed->state + " (" + failed->reason +
                                  ", status " + std::to_string(failed->exitStatus) + ")" +
                                  transient + tail};
    }

    FarmOutcome Cancelled() {
        CancelJob(job_);
        bar_.Finish();
        logs_.Read();
        // The shell's convention for a signal: SIGINT, which is 2, gives 130.
        return {128 + stopSignal, "stopped: job " + job_ + " cancelled (scancel " + job_ + "); " +
                                      std::to_string(logs_.Reported().size()) + " of " +
                                      std::to_string(total_) +
                                      " frames written; --resume renders the rest"};
    }

    FarmOutcome Ended() {
        bar_.Finish();
        std::vector<int> missing;
        // The output files decide, not the task states: a job whose tasks all completed still
        // fails here if a frame is absent.
        for (int k : chunks_) {
            if (!plan_.MissingFrames(k).empty()) missing.push_back(k);
        }
        if (!missing.empty()) {
            return {1, "job " + job_ + " ended with frames missing in chunks " +
                           ChunkRanges(missing) + " (glimmerhost farm status " + request_.folder +
                           ")"};
        }
        // The claim about the whole plan holds because a chunk left out of a resumed job had no
        // missing frame when the chunks were chosen.
        return {0, "job " + job_ + ": " + std::to_string(total_) + " frames written (" +
                       std::to_string(chunks_.size()) + " chunks); all " +
                       std::to_string(plan_.FrameCount()) + " frames of " + plan_.output +
                       " exist"};
    }

    const FarmRequest &request_;
    const FarmPlan &plan_;
    std::string job_;
    const std::vector<int> chunks_;
    ChunkLogs logs_;
    ProgressBar bar_;
    std::int64_t total_ = 0;
    // The largest value cannot match a real count, so the first poll prints a line even at 0
    // frames.
    std::size_t shown_ = static_cast<std::size_t>(-1);
    std::map<int, int> restarts_;
};
}  // namespace

FarmOutcome RunFarm(const FarmRequest &request) {
    const FarmPlan &plan = request.plan;
    std::vector<int> chunks;
    if (request.resume) {
        chunks = plan.ChunksWithMissingFrames();
    } else {
        for (int k = 0; k < plan.ChunkCount(); ++k) chunks.push_back(k);
    }
    if (chunks.empty()) {
        return {0, "all " + std::to_string(plan.FrameCount()) + " frames of " + plan.output +
                       " exist: nothing to submit"};
    }
    std::error_code error;
    // Slurm does not create the folder of its output files, so logs must exist before the job is
    // submitted.
    std::filesystem::create_directories(request.folder + "/logs", error);
    if (error) throw UserError("cannot make " + request.folder + "/logs: " + error.message());
    FarmRecord record = ReadRecordIfAny(request.folder);
    RequireNoActiveJob(record, request.folder);

    const std::string script = request.folder + "/job.sbatch";
    WriteWhole(script, BatchScript(plan, request.arguments, request.folder, request.sbatchOptions),
               0755);
    // Installed before submission, so a signal during it is noted and Follow cancels the new job
    // at its first check.
    StopSignals signals;
    stopSignal = 0;
    Watch watch(request, chunks);
    // sbatch reads %N after the ranges as the most tasks to run at once: 0-9%4 runs up to four at
    // a time.
    const std::string throttle =
        request.maxRunning > 0 ? "%" + std::to_string(request.maxRunning) : "";
    const std::string job = SubmitArray(script, ChunkRanges(chunks) + throttle, {});
    // The plan is replaced but earlier job ids stay; the new one goes last, where
    // RequireNoActiveJob looks.
    record.plan = plan;
    record.jobs.push_back(job);
    WriteWhole(FarmRecordFile(request.folder), ToJson(record).dump(2) + "\n", 0644);
    if (!request.quiet) {
        std::cerr << "job " << job << " submitted: chunks " << ChunkRanges(chunks) << " of "
                  << plan.ChunkCount() << " (" << plan.chunk << " frames each); batch script and "
                  << "logs in " << request.folder << "\n";
    }
    return watch.Follow(job);
}
