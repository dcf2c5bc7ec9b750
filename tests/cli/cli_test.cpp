/*
 * Starts a program directly with posix_spawn, its standard output and error going to two temporary
 * files, waits for it to end, then reads both files into a CommandResult and deletes them.
 * RunGlimmerhost takes the same path with the built program filled in.
 */
#include "cli/cli_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char **environ;

namespace {
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

CommandResult RunGlimmerhost(const std::vector<std::string> &arguments,
                             const std::string &workingFolder) {
    return RunProgram(GLIMMERHOST_FILE, arguments, workingFolder);
}

CommandResult RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &workingFolder) {
    // The process id keeps test processes running side by side apart, the counter the calls within
    // one process.
    static int counter = 0;
    const std::string base = testing::TempDir() + "glimmerhost_" + std::to_string(getpid()) + "_" +
                             std::to_string(counter++);
    const std::string outPath = base + ".out", errPath = base + ".err";

    // Owns the strings that argv points into, so it is filled before any pointer is taken: growing
    // it later could move them.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order they were added, so the capture files are opened before the
    // folder changes.
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    CommandResult result;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal is reported as a shell does: SIGSEGV, 11, becomes 139. If nothing was started,
        // status stays -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

std::string TestData(const std::string &name) {
    return std::string(GLIMMER_TEST_DATA) + "/" + name;
}

int LineCount(const std::string &text) {
    int count = 0;
    // Text after the last line end is not counted: "a\nb" gives 1.
    for (char c : text) count += c == '\n';
    return count;
}
