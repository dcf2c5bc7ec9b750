// The farm's own arithmetic and texts: chunks, array specs, folder names, what it reads of
// Slurm and of the task logs, and what the batch script does with each exit status.
#include "app/farm/farm_plan.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/farm/farm_logs.h"
#include "app/farm/slurm.h"
#include "support/temp_folder.h"

namespace {
FarmPlan Plan(std::int32_t first, std::int32_t last, std::int32_t chunk,
              const std::string &output = "/out/f%04d.png") {
    return {"render", output, first, last, chunk};
}

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The file's text, "" when it does not exist.
std::string TextOf(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(FarmPlan, CutsTheRangeIntoChunksOfConsecutiveFrames) {
    struct Case {
        std::int32_t first, last, chunk;
        int count;
        std::int32_t lastChunkFirst, lastChunkLast;
    } cases[] = {
        {0, 239, 10, 24, 230, 239},  // even
        {0, 7, 3, 3, 6, 7},          // the last chunk is short
        {5, 5, 4, 1, 5, 5},          // one frame
        {-4, 4, 4, 3, 4, 4},         // frames below zero
        {1, 3, 100, 1, 1, 3},        // a chunk longer than the range
    };
    for (const Case &c : cases) {
        const FarmPlan plan = Plan(c.first, c.last, c.chunk);
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " by " +
                     std::to_string(c.chunk));
        ASSERT_EQ(plan.ChunkCount(), c.count);
        EXPECT_EQ(plan.ChunkFirst(c.count - 1), c.lastChunkFirst);
        EXPECT_EQ(plan.ChunkLast(c.count - 1), c.lastChunkLast);
        EXPECT_EQ(plan.ChunkOf(c.last), c.count - 1);
        // Each chunk starts right after the one before.
        for (int k = 1; k < c.count; ++k) EXPECT_EQ(plan.ChunkFirst(k), plan.ChunkLast(k - 1) + 1);
    }
}

TEST(FarmPlan, ArraySpecJoinsRunsOfChunks) {
    EXPECT_EQ(ChunkRanges({0, 1, 2, 5, 7, 8}), "0-2,5,7-8");
    EXPECT_EQ(ChunkRanges({3}), "3");
    EXPECT_EQ(ChunkRanges({}), "");
}

TEST(FarmPlan, FolderIsNamedAfterTheOutputWithoutItsFrameNumber) {
    const std::pair<std::string, std::string> cases[] = {
        {"out/f%04d.png", "out/f.farm"},
        {"/r/shot_%03d.tga", "/r/shot.farm"},
        {"out/%04d.png", "out/frames.farm"},
        {"a_%04d_b.png", "a_b.farm"},
    };
    for (const auto &[output, folder] : cases) EXPECT_EQ(FarmFolderFor(output), folder) << output;
}

TEST(FarmPlan, ChunksWithAMissingFrameAreTheOnesToSubmit) {
    TempFolder folder("farm_plan_");
    const FarmPlan plan = Plan(0, 7, 3, folder.File("f%04d.png"));
    for (int frame : {0, 1, 2, 3, 5, 6, 7}) WriteFile(plan.FrameFile(frame), "x");
    EXPECT_EQ(plan.ChunksWithMissingFrames(), std::vector<int>{1});
    EXPECT_EQ(plan.MissingFrames(1), std::vector<std::int32_t>{4});
}

TEST(FarmSlurm, ReadsTheTasksOfAJobRecord) {
    // scontrol show job -o, cut to the fields that matter: a requeued task that completed,
    // and two pending tasks under a throttle, whose script lies in a folder with a blank.
    const std::string text =
        "JobId=13 ArrayJobId=12 ArrayTaskId=1 JobName=glimmer-f JobState=COMPLETED Reason=None "
        "Restarts=1 ExitCode=0:0 Command=/w/out/f.farm/job.sbatch WorkDir=/w\n"
        "JobId=12 ArrayJobId=12 ArrayTaskId=2-3%1 JobState=PENDING Reason=JobArrayTaskLimit "
        "Restarts=0 ExitCode=0:0 Command=/w/my shots/f.farm/job.sbatch WorkDir=/w\n"
        "JobId=14 ArrayJobId=12 ArrayTaskId=0 JobState=FAILED Reason=NonZeroExitCode "
        "ExitCode=2:0\n";
    const std::vector<TaskRecord> records = ParseJobRecords(text);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tasks, std::vector<int>{1});
    EXPECT_EQ(records[0].state, "COMPLETED");
    EXPECT_EQ(records[0].restarts, 1);
    EXPECT_EQ(records[0].command, "/w/out/f.farm/job.sbatch");
    EXPECT_EQ(records[1].tasks, (std::vector<int>{2, 3}));
    EXPECT_EQ(records[1].command, "/w/my shots/f.farm/job.sbatch");
    EXPECT_TRUE(TaskActive(records[1]));
    EXPECT_EQ(records[2].exitStatus, 2);
    EXPECT_FALSE(TaskActive(records[2]));
}

TEST(FarmLogs, ReportsTheFramesWrittenAndTheErrorSinceTheStart) {
    TempFolder folder("farm_logs_");
    std::filesystem::create_directories(folder.path() / "logs");
    // Frame files are not written here: only the log reports frames.
    const FarmPlan plan = Plan(0, 7, 3, folder.File("f%04d.png"));
    const std::string log = ChunkLog(folder.path().string(), 1);
    // An earlier job's lines come before the follower starts and are not this job's.
    WriteFile(log, "glimmerhost: error: old\n" + plan.FrameFile(5) + "\n");
    ChunkLogs logs(plan, folder.path().string(), {1});
    std::ofstream(log, std::ios::app) << "== chunk 1: frames 3-5, attempt 1\n"
                                      << plan.FrameFile(3) << "\n"
                                      << "glimmerhost: error: scene.json: broken\n"
                                      << plan.FrameFile(4);  // no line end yet: not complete
    logs.Read();
    EXPECT_EQ(logs.Reported(), std::set<std::int32_t>{3});
    EXPECT_EQ(logs.FirstUnreported(1), 4);
    EXPECT_EQ(logs.LastError(1), "glimmerhost: error: scene.json: broken");
    EXPECT_EQ(LastErrorLine(log), "glimmerhost: error: scene.json: broken");
}

// The batch script run as a task would run it, with stand-ins for glimmerhost and for Slurm's
// scancel: each exit status of glimmerhost becomes what Slurm should do with the task.
TEST(FarmBatchScript, TurnsEachStatusIntoDoneRequeueOrStop) {
    TempFolder folder("farm_script_");
    const std::string bin = folder.File("bin"), calls = folder.File("calls");
    std::filesystem::create_directories(bin);
    WriteFile(bin + "/scancel", "#!/bin/sh\necho scancel \"$@\" >>" + calls + "\n");
    std::filesystem::permissions(bin + "/scancel", std::filesystem::perms::owner_all);
    // glimmerhost's stand-in notes its arguments and ends with the status in STATUS.
    const std::vector<std::string> run{
        "/bin/sh",     "-c",     "echo \"$@\" >>" + calls + "; exit $STATUS",
        "glimmerhost", "render", "/s.json"};
    const std::string script = folder.File("job.sbatch");
    WriteFile(script, BatchScript(Plan(0, 7, 3), run, folder.path().string(), {"--time=5"}));
    EXPECT_NE(TextOf(script).find("#SBATCH --time=5\n"), std::string::npos);

    struct Case {
        int status;            // glimmerhost's
        const char *failOnce;  // GLIMMER_FARM_FAIL_ONCE
        const char *restarts;  // SLURM_RESTART_COUNT
        int exit;              // the task's
        bool ran, stopped;     // glimmerhost ran; the other tasks were cancelled
    } cases[] = {
        {0, "", "0", 0, true, false},
        {2, "", "0", 2, true, true},                     // bad input
        {3, "", "0", 3, true, true},                     // the tool failed
        {137, "", "0", FarmRequeueStatus, true, false},  // killed
        {1, "", "0", FarmRequeueStatus, true, false},
        {0, "2", "0", FarmRequeueStatus, false, false},  // the test's failure, first attempt
        {0, "2", "1", 0, true, false},                   // ... and the attempt after it
        {0, "1", "0", 0, true, false},                   // another chunk's
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " fail once " + c.failOnce);
        std::filesystem::remove(calls);
        const std::string command = "PATH=" + bin +
                                    ":$PATH SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_JOB_ID=40 "
                                    "SLURM_RESTART_COUNT=" +
                                    c.restarts + " GLIMMER_FARM_FAIL_ONCE=" + c.failOnce +
                                    " STATUS=" + std::to_string(c.status) + " bash " + script +
                                    " >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit);
        const std::string called = TextOf(calls);
        // Task 2 of 0-7 by 3 renders frames 6 and 7.
        EXPECT_EQ(called.find("render /s.json --frames 6-7") != std::string::npos, c.ran) << called;
        EXPECT_EQ(called.find("scancel --state=PENDING 40") != std::string::npos, c.stopped)
            << called;
    }
}
