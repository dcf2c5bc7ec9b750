// The studio's run in glimmerhost-studio: the web server until Ctrl-C or SIGTERM, which keep
// unsaved edits beside the scene.
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/studio/server.h"
#include "app/studio_launch.h"

namespace {
// How long a stop waits for open connections to end, in tenths of a second.
constexpr int StopGraceTenths = 30;

// On a stop by signal: the unsaved edits are written beside the scene, and their file named.
// Returns why they could not be, or "".
std::string KeepUnsaved(StudioServer &server) {
    try {
        const std::string kept = server.KeepUnsaved();
        if (!kept.empty()) {
            std::cerr << "glimmerhost studio: unsaved edits kept in " << kept
                      << " (the next studio on this scene offers to restore them)" << std::endl;
        }
        return "";
    } catch (const std::exception &e) {
        return std::string("the unsaved edits could not be kept: ") + e.what();
    }
}
}  // namespace

void RunStudio(const SessionOptions &options, const std::string &scene, int port) {
    // Every preview asks for the same large blocks again (its frame, the render memory, the
    // geometry): they are kept in the process rather than handed back to the system and
    // mapped again, page by page, for the next preview.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    StudioServer server(options, scene, StudioWebFolder());
    const int bound = server.Bind(port);

    // Ctrl-C and SIGTERM stop the server from a thread of their own; the server's threads,
    // started after this, leave the signals to it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::atomic<bool> signalled{false}, served{false};
    std::once_flag kept;  // the edits are kept once, by whichever thread ends the run
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        server.Stop();
        // A connection that keeps sending a byte now and then would hold the server's threads
        // on: after a grace time the program ends without them.
        for (int wait = 0; wait < StopGraceTenths && !served; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!served) {
            std::string failure;
            std::call_once(kept, [&] { failure = KeepUnsaved(server); });
            std::cerr << "glimmerhost studio: stopped with connections still open" << std::endl;
            if (!failure.empty()) std::cerr << "glimmerhost: error: " << failure << std::endl;
            std::_Exit(failure.empty() ? 0 : 1);
        }
    });

    const std::string earlier = server.KeptEdits();
    if (!earlier.empty()) {
        std::cerr << "glimmerhost studio: " << earlier
                  << " holds edits kept when an earlier run stopped: the page offers to "
                     "restore them"
                  << std::endl;
    }
    std::cout << "glimmerhost studio: " << scene << " at http://127.0.0.1:" << bound
              << "/ (Ctrl-C stops)" << std::endl;
    server.Run();
    // Every request has ended: the scene holds its last edit.
    std::string failure;
    if (signalled) std::call_once(kept, [&] { failure = KeepUnsaved(server); });
    served = true;
    // Serving ended without a signal: wake the waiter so that it can be joined.
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!failure.empty()) throw std::runtime_error(failure);
}
