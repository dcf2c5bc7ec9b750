#include "standin/base/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {
// Files removed on a stop: entries that the signal handler reads without locks. An entry is
// taken (Writing), filled, then published (Ready); the handler removes the Ready ones.
constexpr int Entries = 64;
enum EntryState : int { Free, Writing, Ready };
struct Entry {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
Entry entries[Entries];
std::atomic<bool> progressLineOpen{false};
// The note a stop writes, its bytes atomic so that the handler may read it while the note
// changes (it then writes a mix of the two, never undefined bytes).
constexpr std::size_t NoteBytes = 1024;
std::atomic<char> note[NoteBytes];
std::atomic<std::size_t> noteLength{0};
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void Stop(int signal) {
    for (Entry &entry : entries) {
        if (entry.state.load() == Ready) unlink(entry.path);
    }
    if (progressLineOpen.load()) {
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        static_cast<void>(ignored);
    }
    char text[NoteBytes];
    const std::size_t length = noteLength.load();
    for (std::size_t i = 0; i < length; ++i) text[i] = note[i].load(std::memory_order_relaxed);
    if (length > 0) {
        const ssize_t ignored = write(STDERR_FILENO, text, length);
        static_cast<void>(ignored);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Has the stop signals run Stop, once, where nothing else handles them.
void HandleStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : StopSignals) {
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) {
                continue;  // ignored, or handled by someone else
            }
            struct sigaction action {};
            action.sa_handler = Stop;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    });
}
}  // namespace

int RemoveOnStop(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
    HandleStopSignals();
    for (int i = 0; i < Entries; ++i) {
        int expected = Free;
        if (!entries[i].state.compare_exchange_strong(expected, Writing)) continue;
        std::memcpy(entries[i].path, path.c_str(), path.size() + 1);
        entries[i].state.store(Ready);
        return i;
    }
    return -1;
}

void KeepOnStop(int entry) {
    if (entry >= 0) entries[entry].state.store(Free);
}

void SetProgressLineOpen(bool open) {
    if (open) HandleStopSignals();
    progressLineOpen.store(open);
}

void SetStopNote(const std::string &text) {
    if (!text.empty()) HandleStopSignals();
    // The line and its line feed, cut to fit.
    const std::size_t length = std::min(text.size(), NoteBytes - 1);
    noteLength.store(0);
    for (std::size_t i = 0; i < length; ++i) note[i].store(text[i], std::memory_order_relaxed);
    note[length].store('\n', std::memory_order_relaxed);
    noteLength.store(text.empty() ? 0 : length + 1);
}
