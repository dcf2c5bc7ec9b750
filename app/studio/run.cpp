// The studio's run in glimmerhost-studio: the web server until Ctrl-C or SIGTERM.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/studio/server.h"
#include "app/studio_launch.h"

namespace {
// How long a stop waits for open connections to end, in tenths of a second.
constexpr int StopGraceTenths = 30;
}  // namespace

void RunStudio(const SessionOptions &options, const std::string &scene, int port) {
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
            std::cerr << "glimmerhost studio: stopped with connections still open" << std::endl;
            std::_Exit(0);
        }
    });

    std::cout << "glimmerhost studio: " << scene << " at http://127.0.0.1:" << bound
              << "/ (Ctrl-C stops)" << std::endl;
    server.Run();
    served = true;
    // Serving ended without a signal: wake the waiter so that it can be joined.
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
}
