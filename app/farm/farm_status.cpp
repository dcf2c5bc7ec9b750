// glimmerhost farm status: what became of each chunk of a farm job, from the frames that exist,
// what Slurm still knows of the last job, and the logs.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "app/farm/farm_logs.h"
#include "app/farm/farm_run.h"
#include "app/farm/slurm.h"
#include "standin/base/files.h"
#include "standin/base/user_error.h"

namespace {
bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Underscores pass as well as digits, so an array task's id such as "123_4" is accepted beside a
// plain "123". Empty text is refused.
bool IsJobId(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) || c == '_';
    });
}

// The farm folder given, or the one of the job's batch script.
std::string FarmFolderOf(const std::string &folderOrJob) {
    // The folder test comes first, so an existing folder whose name is all digits is read as a
    // folder and Slurm is not asked.
    if (IsFolder(folderOrJob)) return folderOrJob;
    if (!IsJobId(folderOrJob)) {
        throw UserError(folderOrJob + ": no such farm folder (nor a Slurm job id)");
    }
    RequireCluster();
    const auto tasks = JobTasks(folderOrJob);
    // The folder can only be derived from the batch script's path, so a job without records, or
    // whose first record has no Command, ends here too.
    if (!tasks || tasks->empty() || tasks->front().command.empty()) {
        throw UserError("Slurm no longer knows job " + folderOrJob +
                        "; give its farm folder instead (beside the frames, named .farm)");
    }
    // FolderOf leaves a slash at the end, dropped here; the check is needed because pop_back on an
    // empty string is undefined.
    std::string folder = FolderOf(tasks->front().command);
    if (!folder.empty()) folder.pop_back();
    return folder;
}

// What Slurm knows of the job's tasks by chunk, or nothing when no cluster answers or it has
// forgotten the job (`note` then says so).
std::map<int, TaskRecord> TasksByChunk(const std::string &job, std::string &note) {
    std::map<int, TaskRecord> byChunk;
    try {
        RequireCluster();
        const auto tasks = JobTasks(job);
        if (!tasks)
            note = "Slurm no longer knows job " + job +
                   "; its chunks are judged by the "
                   "frames that exist";
        for (const TaskRecord &task : tasks.value_or(std::vector<TaskRecord>{})) {
            // One record can stand for several array tasks that share a state, so it is copied
            // under each id. The array task id is the chunk number, which is what lets
            // PrintFarmStatus look chunks up by k.
            for (int k : task.tasks) byChunk[k] = task;
        }
    } catch (const UserError &e) {
        // An unreachable cluster is not fatal here: the map stays empty, the reason becomes the
        // note, and the chunks are still judged by their frames.
        note = e.what();
    }
    return byChunk;
}

std::string FramesOf(const FarmPlan &plan, int k) {
    return "frames " + std::to_string(plan.ChunkFirst(k)) + "-" + std::to_string(plan.ChunkLast(k));
}
}  // namespace

// Every chunk is sorted before the first write to out, so an exception on the way leaves no
// partial report.
void PrintFarmStatus(const std::string &folderOrJob, std::ostream &out) {
    const std::string folder = FarmFolderOf(folderOrJob);
    const std::string recordFile = FarmRecordFile(folder);
    if (FileSize(recordFile) == 0) throw UserError(folder + ": no farm job here (no farm.json)");
    const FarmRecord record =
        FarmRecordFromJson(nlohmann::json::parse(ReadWholeFile(recordFile)), recordFile);
    const FarmPlan &plan = record.plan;
    // Only the latest submission is asked about; chunks finished by earlier ones show up through
    // their frames.
    const std::string job = record.jobs.empty() ? "" : record.jobs.back();
    std::string note;
    const std::map<int, TaskRecord> tasks = TasksByChunk(job, note);

    std::vector<int> done, running, pending;
    std::vector<std::string> failed;
    for (int k = 0; k < plan.ChunkCount(); ++k) {
        const std::vector<std::int32_t> missing = plan.MissingFrames(k);
        const auto task = tasks.find(k);
        // Frames outrank Slurm: a chunk with no missing frame is done whatever state its task is
        // in, and even if Slurm has forgotten it.
        if (missing.empty()) {
            done.push_back(k);
        } else if (task != tasks.end() && TaskActive(task->second)) {
            // TaskActive also accepts states it does not list, so an active state other than these
            // two, such as COMPLETING, is counted as running.
            const bool queued = task->second.state == "PENDING" || task->second.state == "REQUEUED";
            (queued ? pending : running).push_back(k);
        } else {
            // A chunk with missing frames and no known task lands here as well, and then the text
            // has no task part. With a task it reads, for example, "frame 25 missing, task FAILED
            // (status 1)".
            std::string why = "frame " + std::to_string(missing.front()) + " missing";
            if (task != tasks.end()) {
                why += ", task " + task->second.state + " (status " +
                       std::to_string(task->second.exitStatus) + ")";
            }
            const std::string error = LastErrorLine(ChunkLog(folder, k));
            if (!error.empty()) why += ": " + error;
            failed.push_back("chunk " + std::to_string(k) + " (" + FramesOf(plan, k) + "): " + why +
                             "; log " + ChunkLog(folder, k));
        }
    }
    out << "job " << (job.empty() ? "(none)" : job) << " in " << folder << ": frames " << plan.first
        << "-" << plan.last << " to " << plan.output << ", " << plan.ChunkCount() << " chunks of "
        << plan.chunk << "\n";
    out << "chunks: " << done.size() << " done, " << running.size() << " running, "
        << pending.size() << " pending, " << failed.size() << " failed\n";
    if (!running.empty()) out << "running: chunks " << ChunkRanges(running) << "\n";
    if (!pending.empty()) out << "pending: chunks " << ChunkRanges(pending) << "\n";
    for (const std::string &line : failed) out << "failed: " << line << "\n";
    if (!note.empty()) out << "note: " << note << "\n";
}
