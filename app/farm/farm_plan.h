// What a farm job is made of: a range of frames cut into chunks of consecutive frames, one
// Slurm array task a chunk, and the batch script each task runs. A chunk is rendered by one
// glimmerhost process, so whatever runs on from frame to frame in a process (the video noise)
// runs on within a chunk and starts afresh at the next one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The status with which a task asks Slurm to run it again (a transient failure: the process
// was killed, say); the cluster's RequeueExit must name it.
constexpr int FarmRequeueStatus = 75;

struct FarmPlan {
    std::string command;  // "render" or "filter": the glimmerhost command of each chunk
    std::string output;   // the output pattern, absolute, with its frame number
    std::int32_t first = 0, last = 0;
    std::int32_t chunk = 1;  // frames a task

    int ChunkCount() const;
    // The first and last frame of chunk k.
    std::int32_t ChunkFirst(int k) const;
    std::int32_t ChunkLast(int k) const;
    // The chunk that renders the frame.
    int ChunkOf(std::int32_t frame) const;
    std::int64_t FrameCount() const { return std::int64_t(last) - first + 1; }
    // The output file of the frame.
    std::string FrameFile(std::int32_t frame) const;
    // The chunks with a frame whose output file does not exist (outputs are put in place
    // whole, so an output that exists is complete).
    std::vector<int> ChunksWithMissingFrames() const;
    // The frames of the chunk whose output file does not exist.
    std::vector<std::int32_t> MissingFrames(int k) const;
};

// "0-3,7,9-11": chunk numbers as sbatch --array takes them, in ascending order.
std::string ChunkRanges(const std::vector<int> &chunks);

// The folder a farm job keeps its batch script, logs and record in: beside the outputs, named
// after the output pattern ("out/f%04d.png" -> "out/f.farm").
std::string FarmFolderFor(const std::string &outputPattern);

// The batch script: each array task works out its chunk's frames from its task id, runs
// `glimmerhost COMMAND ... --frames A-B` (`arguments` are the words before --frames, already
// absolute), asks for a requeue after a transient failure, and stops the other tasks when
// glimmerhost reports bad input or the tool's failure. `sbatchOptions` become #SBATCH lines.
std::string BatchScript(const FarmPlan &plan, const std::vector<std::string> &arguments,
                        const std::string &folder, const std::vector<std::string> &sbatchOptions);

// The log file of chunk k in the farm folder.
std::string ChunkLog(const std::string &folder, int k);

// The record of a farm job kept in its folder (farm.json): the plan and the Slurm jobs
// submitted for it, newest last.
struct FarmRecord {
    FarmPlan plan;
    std::vector<std::string> jobs;
};
nlohmann::json ToJson(const FarmRecord &record);
// A UserError naming the file when it is not such a record.
FarmRecord FarmRecordFromJson(const nlohmann::json &json, const std::string &path);
std::string FarmRecordFile(const std::string &folder);
