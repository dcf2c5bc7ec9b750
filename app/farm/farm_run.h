// Submitting a farm job and watching it to the end, and the status of one that was submitted.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/farm/farm_plan.h"

struct FarmRequest {
    FarmPlan plan;
    std::vector<std::string> arguments;      // each chunk's glimmerhost command, before --frames
    std::vector<std::string> sbatchOptions;  // #SBATCH lines (partition, time limit, ...)
    std::string folder;                      // batch script, logs and record; absolute
    int maxRunning = 0;                      // tasks at work at once; 0: as many as Slurm gives
    bool resume = false;                     // only the chunks with missing frames
    bool quiet = false;                      // no progress, no summary
};

// How a farm run ended: status 0 with a summary, or the status and one line saying why.
struct FarmOutcome {
    int status = 0;
    std::string message;
};

// Writes the batch script and the record into the folder, submits the chunks, and follows the
// job until every task has ended: progress on standard error, requeued tasks noted, the job
// cancelled at the first chunk that fails (named by frame and error) or on SIGINT, SIGTERM or
// SIGHUP. A UserError before anything is submitted when the folder cannot be written or a job
// of the same folder is still at work.
FarmOutcome RunFarm(const FarmRequest &request);

// The chunks of the farm job in the folder (or of the job Slurm knows by that id): done,
// running, pending and failed, each failed one with its error.
void PrintFarmStatus(const std::string &folderOrJob, std::ostream &out);
