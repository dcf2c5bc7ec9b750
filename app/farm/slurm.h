// The Slurm commands the farm uses (sbatch, scontrol, scancel), run as programs: the cluster's
// own interface, the same from any machine that can submit to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProgramResult {
    bool started = false;  // false when the program could not be run (not found, say)
    int status = -1;       // its exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs the program (searched on PATH) with the arguments and what it prints; standard input is
// empty.
ProgramResult RunProgramCapturing(const std::vector<std::string> &words);

// A UserError naming what is missing when no Slurm cluster answers here: the commands, the
// configuration (SLURM_CONF or /etc/slurm/slurm.conf), or the controller; with how to start
// the local one.
void RequireCluster();

// Submits the batch script as an array of the tasks given ("0-3,7"); the job's id. `extra`
// words go to sbatch before the script. A UserError with sbatch's words when it refuses.
std::string SubmitArray(const std::string &script, const std::string &tasks,
                        const std::vector<std::string> &extra);

// What Slurm says of a set of an array job's tasks that share a state.
struct TaskRecord {
    std::vector<int> tasks;  // the array task ids
    std::string state;       // PENDING, RUNNING, COMPLETED, FAILED, CANCELLED, TIMEOUT, ...
    std::string reason;      // why it is pending or ended ("None", "BeginTime", ...)
    int exitStatus = 0;      // the batch script's exit status
    int restarts = 0;        // times it was requeued
    std::string command;     // the batch script's path
};

// The records of `scontrol show job -o` output, one line each.
std::vector<TaskRecord> ParseJobRecords(const std::string &text);

// The job's tasks as the controller sees them, or nothing when it no longer knows the job
// (its records are dropped a while after it ends).
std::optional<std::vector<TaskRecord>> JobTasks(const std::string &job);

// Whether the task is queued or at work (not ended).
bool TaskActive(const TaskRecord &record);

// Cancels the job (every task of it); quietly does nothing when it has ended.
void CancelJob(const std::string &job);
