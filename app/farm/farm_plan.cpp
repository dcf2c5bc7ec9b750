/*
 * Does the arithmetic that cuts a frame range into chunks, and writes the text a farm job lives
 * by: its folder and log names, the batch script and the JSON record. BatchScript puts the plan's
 * numbers into shell variables and appends TaskBody, which repeats the sums of ChunkFirst and
 * ChunkLast in shell, so the two must change together. Chunks are numbered from 0, and that number
 * is also the Slurm array task id and part of the log's name.
 */
#include "app/farm/farm_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "standin/base/files.h"
#include "standin/base/frame_names.h"
#include "standin/base/user_error.h"

// Rounds up, so a short remainder gets a chunk of its own: frames 1 to 10 by 4 give (10 + 3) / 4 =
// 3 chunks. The chunk size must be at least 1.
int FarmPlan::ChunkCount() const { return static_cast<int>((FrameCount() + chunk - 1) / chunk); }

std::int32_t FarmPlan::ChunkFirst(int k) const {
    return static_cast<std::int32_t>(first + std::int64_t(k) * chunk);
}

// The last chunk is cut at the plan's end: with frames 1 to 10 by 4, chunk 2 starts at 9 and ends
// at 10, not 12.
std::int32_t FarmPlan::ChunkLast(int k) const {
    return static_cast<std::int32_t>(std::min<std::int64_t>(last, ChunkFirst(k) + chunk - 1));
}

int FarmPlan::ChunkOf(std::int32_t frame) const {
    return static_cast<int>((std::int64_t(frame) - first) / chunk);
}

std::string FarmPlan::FrameFile(std::int32_t frame) const { return FramePath(output, frame); }

std::vector<std::int32_t> FarmPlan::MissingFrames(int k) const {
    std::vector<std::int32_t> missing;
    // A 64-bit counter can step past the largest 32-bit frame number and end the loop.
    for (std::int64_t frame = ChunkFirst(k); frame <= ChunkLast(k); ++frame) {
        struct stat info;
        const std::string file = FrameFile(static_cast<std::int32_t>(frame));
        if (stat(file.c_str(), &info) != 0) missing.push_back(static_cast<std::int32_t>(frame));
    }
    return missing;
}

std::vector<int> FarmPlan::ChunksWithMissingFrames() const {
    std::vector<int> chunks;
    for (int k = 0; k < ChunkCount(); ++k) {
        if (!MissingFrames(k).empty()) chunks.push_back(k);
    }
    return chunks;
}

std::string ChunkRanges(const std::vector<int> &chunks) {
    std::string ranges;
    // Each pass takes one run of consecutive numbers, i to j: 0,1,2,3,7 gives "0-3" and then "7".
    // The input must already be ascending, and an empty one gives an empty string.
    for (std::size_t i = 0; i < chunks.size();) {
        std::size_t j = i;
        while (j + 1 < chunks.size() && chunks[j + 1] == chunks[j] + 1) ++j;
        if (!ranges.empty()) ranges += ",";
        ranges += std::to_string(chunks[i]);
        if (j > i) ranges += "-" + std::to_string(chunks[j]);
        i = j + 1;
    }
    return ranges;
}

std::string FarmFolderFor(const std::string &outputPattern) {
    const std::string folder = FolderOf(outputPattern);
    std::string name = outputPattern.substr(folder.size());
    name = name.substr(0, name.rfind('.'));
    // The frame number goes, with a '_', '-' or '.' that joins it to the rest of the name.
    static const std::regex number(R"([_.-]?%0?\d?d)");
    // "f%04d" becomes "f" and "shot.%d" becomes "shot"; a name that was only the number comes out
    // empty and is called "frames" below.
    name = std::regex_replace(name, number, "", std::regex_constants::format_first_only);
    return folder + (name.empty() ? "frames" : name) + ".farm";
}

std::string ChunkLog(const std::string &folder, int k) {
    return folder + "/logs/chunk-" + std::to_string(k) + ".log";
}

namespace {
// The word as the shell reads it back unchanged: in single quotes.
std::string Quoted(const std::string &word) {
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The task's body: its chunk's frames, the run, and what its exit status asks of Slurm.
constexpr char TaskBody[] = R"(a=$((first + SLURM_ARRAY_TASK_ID * chunk))
b=$((a + chunk - 1))
[ "$b" -le "$last" ] || b=$last
echo "== chunk $SLURM_ARRAY_TASK_ID: frames $a-$b, attempt $((${SLURM_RESTART_COUNT:-0} + 1)), on $(hostname) at $(date -u '+%F %T') UTC"
# For tests: the chunk named by GLIMMER_FARM_FAIL_ONCE fails once, as a killed process would.
if [ "${GLIMMER_FARM_FAIL_ONCE:-}" = "$SLURM_ARRAY_TASK_ID" ] && [ "${SLURM_RESTART_COUNT:-0}" = 0 ]; then
  echo "== failing once on purpose (GLIMMER_FARM_FAIL_ONCE): requeued"
  exit $requeue
fi
"${run[@]}" --frames "$a-$b"
status=$?
case $status in
  0) exit 0 ;;
  2|3)
    # Bad input or the tool's own failure: every other chunk would fail alike, so no more
    # start. Those at work end by themselves (cancelling them here would race with their own
    # failure); this task ends FAILED with the status, for the watcher to report.
    echo "== chunk $SLURM_ARRAY_TASK_ID failed with status $status: the job stops"
    scancel --state=PENDING "$SLURM_ARRAY_JOB_ID"
    exit $status ;;
  *)
    # Killed, or out of memory: worth another try; Slurm's RequeueExit runs the task again.
    echo "== chunk $SLURM_ARRAY_TASK_ID ended with status $status: requeued"
    exit $requeue ;;
esac
)";
}  // namespace

std::string BatchScript(const FarmPlan &plan, const std::vector<std::string> &arguments,
                        const std::string &folder, const std::vector<std::string> &sbatchOptions) {
    const std::string all =
        ChunkRanges({0}) +
        (plan.ChunkCount() > 1 ? "-" + std::to_string(plan.ChunkCount() - 1) : "");
    std::string script = "#!/bin/bash\n";
    script += "# glimmerhost farm " + plan.command + ": frames " + std::to_string(plan.first) +
              "-" + std::to_string(plan.last) + " to " + plan.output + ", " +
              std::to_string(plan.chunk) + " frames a task (task K: frames " +
              std::to_string(plan.first) + " + K * " + std::to_string(plan.chunk) + " on).\n";
    script += "# Written by glimmerhost farm. Run again by hand (all chunks, or some):\n";
    script += "#   sbatch --array=" + all + " " + folder + "/job.sbatch\n";
    // Named after the folder: "glimmer-f" for out/f.farm.
    std::string name = folder.substr(FolderOf(folder).size());
    name = name.substr(0, name.rfind('.'));
    script += "#SBATCH --job-name=glimmer-" + name + "\n";
    // Slurm puts the array task id in place of %a, so this path must stay the same as the one
    // ChunkLog builds, or the watcher reads the wrong files.
    script += "#SBATCH --output=" + folder + "/logs/chunk-%a.log\n";
    // A requeued task appends to its log rather than starting it again.
    script += "#SBATCH --open-mode=append\n#SBATCH --requeue\n";
    // sbatch stops looking for #SBATCH lines at the first command, so these have to come before
    // set -u.
    for (const std::string &option : sbatchOptions) script += "#SBATCH " + option + "\n";
    // An unset variable now ends the script, which is why the body reads SLURM_RESTART_COUNT with
    // a default of 0.
    script += "set -u\n";
    script += "first=" + std::to_string(plan.first) + " last=" + std::to_string(plan.last) +
              " chunk=" + std::to_string(plan.chunk) +
              " requeue=" + std::to_string(FarmRequeueStatus) + "\n";
    // A bash array keeps each argument one word, spaces included, when the body expands it in
    // double quotes.
    script += "run=(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        script += (i ? " " : "") + Quoted(arguments[i]);
    }
    script += ")\n";
    return script + TaskBody;
}

nlohmann::json ToJson(const FarmRecord &record) {
    const FarmPlan &plan = record.plan;
    return {{"command", plan.command}, {"output", plan.output}, {"first", plan.first},
            {"last", plan.last},       {"chunk", plan.chunk},   {"jobs", record.jobs}};
}

FarmRecord FarmRecordFromJson(const nlohmann::json &json, const std::string &path) {
    try {
        FarmRecord record;
        record.plan.command = json.at("command").get<std::string>();
        record.plan.output = json.at("output").get<std::string>();
        record.plan.first = json.at("first").get<std::int32_t>();
        record.plan.last = json.at("last").get<std::int32_t>();
        record.plan.chunk = json.at("chunk").get<std::int32_t>();
        record.jobs = json.at("jobs").get<std::vector<std::string>>();
        // A chunk size of 0 would divide by zero in ChunkCount, and a reversed range would leave
        // no frames to cut.
        if (record.plan.chunk < 1 || record.plan.last < record.plan.first) {
            throw UserError("its frames or chunk size are out of order");
        }
        return record;
    } catch (const std::exception &e) {
        throw UserError(path + ": not a farm job's record (" + e.what() + ")");
    }
}

std::string FarmRecordFile(const std::string &folder) { return folder + "/farm.json"; }
