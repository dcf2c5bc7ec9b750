/*
 * Runs Slurm's command-line programs as child processes and turns their text into job ids and task
 * records. Each command goes through RunProgramCapturing, which spawns the program, drains both of
 * its output pipes and then reaps it. JobTasks passes scontrol's output to ParseJobRecords, which
 * splits each line into fields and expands array ranges into ids. RequireCluster makes its cheap
 * checks of PATH and configuration before it contacts the controller. Nothing is remembered
 * between calls, and CancelJob alone drops the result of its command.
 */
#include "app/farm/slurm.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "standin/base/user_error.h"

extern char **environ;

namespace {
// The first line of text, blanks at its ends trimmed.
std::string FirstLine(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    // For an empty line find_first_not_of gives npos, and substr would throw on it; the min turns
    // that into the line's size, which yields empty text.
    return line.substr(std::min(line.size(), line.find_first_not_of(' ')));
}

// Reads both pipes until each is closed.
void ReadBoth(int outFd, int errFd, std::string &out, std::string &err) {
    // Both pipes are polled together because a child that fills one while the parent waits on the
    // other would block, and neither side would go on.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *texts[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup counts as readable: the read then returns 0 and the pipe is closed below.
            // Without it, a pipe that reports only POLLHUP would keep this loop spinning.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array without
                // waking it again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH means the current folder, as it does for a shell.
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool FileExists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

constexpr char StartLocal[] = "start the local one with scripts/slurm-local start";

// "4-7" or "3,5-6" (a throttle "%2" after it ignored): the task ids.
std::vector<int> TaskIds(const std::string &text) {
    std::vector<int> ids;
    // For "3,5-6%2" the text is cut to "3,5-6", whose parts give 3 and then 5 and 6.
    std::istringstream parts(text.substr(0, text.find('%')));
    for (std::string part; std::getline(parts, part, ',');) {
        const std::size_t dash = part.find('-');
        try {
            const int from = std::stoi(part.substr(0, dash));
            const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
            for (int id = from; id <= to; ++id) ids.push_back(id);
        } catch (const std::exception &) {
            // Not an array task: no ids.
        }
    }
    return ids;
}

// A line's KEY=VALUE fields; a word without '=' belongs to the value before it.
std::vector<std::pair<std::string, std::string>> Fields(const std::string &line) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        // Words are rejoined with a single space, so "Command=/a/my job.sh" keeps its whole path.
        // A stray word before the first field is dropped.
        if (equals == std::string::npos || equals == 0) {
            if (!fields.empty()) fields.back().second += " " + word;
        } else {
            fields.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        }
    }
    return fields;
}
}  // namespace

ProgramResult RunProgramCapturing(const std::vector<std::string> &words) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    // On this early return the result keeps its defaults, started false and status -1.
    // Close-on-exec keeps the pipe ends out of the new program, except for the copies made on
    // descriptors 1 and 2.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    // argv needs writable char pointers, which point into this copy, so it must stay unchanged
    // until the spawn. The words must hold at least the program's name, used as argv[0].
    std::vector<std::string> copy = words;
    std::vector<char *> argv;
    for (std::string &word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // A group of its own: Ctrl-C on the terminal stops glimmerhost, which then cancels the job
    // with scancel, rather than the Slurm command at work.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    result.started = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed before reading: while they are open the pipes never
    // reach their end and ReadBoth would not return. After a failed spawn this also ends both
    // pipes at once.
    close(outPipe[1]);
    close(errPipe[1]);
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    ReadBoth(outPipe[0], errPipe[0], result.out, result.err);
    if (result.started) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program ended by signal 15 gives 143.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}

void RequireCluster() {
    for (const char *program : {"sbatch", "scontrol", "scancel"}) {
        if (!OnPath(program)) {
            throw UserError(std::string("no Slurm cluster reachable: ") + program +
                            " is not on PATH (Debian: slurm-client); " + StartLocal);
        }
    }
    // Without a configuration file the Slurm commands wait a minute before they give up.
    const char *conf = std::getenv("SLURM_CONF");
    // An empty SLURM_CONF is treated like an unset one, and the default path is checked instead.
    if (conf && *conf && !FileExists(conf)) {
        throw UserError(std::string("no Slurm cluster reachable: SLURM_CONF names ") + conf +
                        ", which does not exist; " + StartLocal + " and set SLURM_CONF as it says");
    }
    if (!(conf && *conf) && !FileExists("/etc/slurm/slurm.conf")) {
        throw UserError(std::string("no Slurm cluster reachable: SLURM_CONF is not set and "
                                    "/etc/slurm/slurm.conf does not exist; ") +
                        StartLocal + " and set SLURM_CONF as it says");
    }
    const ProgramResult ping = RunProgramCapturing({"scontrol", "ping"});
    // One controller reported up is enough, as long as scontrol itself exits with 0.
    if (ping.status != 0 || ping.out.find(" is UP") == std::string::npos) {
        const std::string said = FirstLine(ping.out.empty() ? ping.err : ping.out);
        throw UserError(
            "no Slurm cluster reachable: the controller does not answer (scontrol "
            "ping: " +
            said + "); " + StartLocal);
    }
}

std::string SubmitArray(const std::string &script, const std::string &tasks,
                        const std::vector<std::string> &extra) {
    std::vector<std::string> words{"sbatch", "--parsable", "--array=" + tasks};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(script);
    const ProgramResult result = RunProgramCapturing(words);
    // --parsable prints "ID" or "ID;CLUSTER".
    const std::string job = FirstLine(result.out).substr(0, FirstLine(result.out).find(';'));
    // A program that could not be started has status -1 and is refused here too.
    if (result.status != 0 || job.empty()) {
        throw UserError("sbatch refused the job: " + FirstLine(result.err));
    }
    return job;
}

std::vector<TaskRecord> ParseJobRecords(const std::string &text) {
    std::vector<TaskRecord> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        TaskRecord record;
        // Only a line with a JobId becomes a record, so blank lines and plain messages are
        // skipped.
        bool job = false;
        for (const auto &[key, value] : Fields(line)) {
            if (key == "JobId") job = true;
            if (key == "ArrayTaskId") record.tasks = TaskIds(value);
            if (key == "JobState") record.state = value;
            if (key == "Reason") record.reason = value;
            if (key == "Restarts") record.restarts = std::atoi(value.c_str());
            // Slurm writes this as status:signal, and atoi stops at the colon, so "1:0" gives 1.
            if (key == "ExitCode") record.exitStatus = std::atoi(value.c_str());
            if (key == "Command") record.command = value;
        }
        if (job) records.push_back(record);
    }
    return records;
}

std::optional<std::vector<TaskRecord>> JobTasks(const std::string &job) {
    const ProgramResult result = RunProgramCapturing({"scontrol", "show", "job", "-o", job});
    if (result.status != 0) {
        // A forgotten job is an expected answer and gives nothing; any other failure throws, so
        // callers can tell the two apart.
        if (result.err.find("Invalid job id") != std::string::npos) return std::nullopt;
        throw std::runtime_error("scontrol show job " + job + ": " + FirstLine(result.err));
    }
    return ParseJobRecords(result.out);
}

bool TaskActive(const TaskRecord &record) {
    // The list names the ended states, so an unknown or empty state counts as active.
    for (const char *ended : {"COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL",
                              "OUT_OF_MEMORY", "BOOT_FAIL", "DEADLINE", "PREEMPTED"}) {
        if (record.state == ended) return false;
    }
    return true;
}

void CancelJob(const std::string &job) { RunProgramCapturing({"scancel", job}); }
