// glimmerhost studio: a page on the loopback address where a person opens any tool of a scene
// in its own panel, changes it, watches the render follow, and saves the scene.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/cli.h"
#include "app/studio_server.h"

namespace {
struct StudioOptions {
    std::string scene;
    int port = 8765;
};

void RunStudio(const GlobalOptions &options, const StudioOptions &opts) {
    StudioServer server(options, opts.scene, StudioWebFolder());
    const int port = server.Bind(opts.port);

    // Ctrl-C and SIGTERM stop the server from a thread of their own; the server's threads,
    // started after this, leave the signals to it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::atomic<bool> signalled{false};
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        server.Stop();
    });

    std::cout << "glimmerhost studio: " << opts.scene << " at http://127.0.0.1:" << port
              << "/ (Ctrl-C stops)" << std::endl;
    server.Run();
    // Serving ended without a signal: wake the waiter so that it can be joined.
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
}
}  // namespace

void AddStudioCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<StudioOptions>();
    CLI::App *command = app.add_subcommand(
        "studio",
        "Serve a page on 127.0.0.1 to tune the scene's tools in their panels and "
        "watch the render change");
    command->add_option("scene", opts->scene, "Scene file (JSON)")->required();
    command->add_option("--port", opts->port, "Port on 127.0.0.1 (0: a free one, printed)")
        ->check(CLI::Range(0, 65535));
    command->callback([&options, opts] { RunStudio(options, *opts); });
}
