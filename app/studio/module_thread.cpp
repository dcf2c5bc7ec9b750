#include "app/studio/module_thread.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>

ModuleThread::ModuleThread(HostSession &session) : session_(session) {
    // The thread starts with the stop signals blocked, as the server's threads do: the
    // program's own stop handling takes them, never this thread.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    thread_ = std::thread([this] { Serve(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ModuleThread::~ModuleThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    thread_.join();
}

void ModuleThread::Post(Length length, std::function<void()> run) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) throw StudioError(503, "the studio is stopping");
        jobs_.push_back({length, std::move(run)});
    }
    ready_.notify_all();
}

void ModuleThread::Serve() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                // Whoever waits for work that will not run hears why (a broken promise).
                jobs_.clear();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.run();  // a packaged task: what the work throws goes to its caller
    }
}

void ModuleThread::RunWaitingBriefWork() {
    for (;;) {
        Job job;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto brief = std::find_if(jobs_.begin(), jobs_.end(),
                                            [](const Job &j) { return j.length == Length::Brief; });
            if (stopping_ || brief == jobs_.end()) return;
            job = std::move(*brief);
            jobs_.erase(brief);
        }
        session_.Aside(job.run);
    }
}
