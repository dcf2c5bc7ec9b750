// The one thread that calls the module, as the host application calls it from one: requests
// hand it their work and wait for the result. A render lets the work that arrives meanwhile
// (a panel, a command) run between its rows, so that the page answers while it renders.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/studio/scene.h"
#include "standin/services/host_session.h"

class ModuleThread {
public:
    explicit ModuleThread(HostSession &session);
    // Ends the thread once the work under way is done; work still waiting is refused.
    ~ModuleThread();
    ModuleThread(const ModuleThread &) = delete;
    ModuleThread &operator=(const ModuleThread &) = delete;

    // Runs work on the module's thread and returns what it returns, or throws what it threw.
    // Work that is Brief may run between a long piece of work's rows; other work waits its
    // turn. Throws StudioError 503 once the thread is stopping.
    enum class Length { Brief, Long };
    template <typename Work>
    auto Call(Length length, Work work) -> decltype(work(std::declval<HostSession &>())) {
        using Result = decltype(work(std::declval<HostSession &>()));
        auto task = std::make_shared<std::packaged_task<Result()>>(
            [this, work = std::move(work)]() mutable { return work(session_); });
        std::future<Result> result = task->get_future();
        Post(length, [task] { (*task)(); });
        try {
            return result.get();
        } catch (const std::future_error &) {  // dropped unrun: the studio is stopping
            throw StudioError(503, "the studio is stopping");
        }
    }

    // On the module's thread, within long work: runs the brief work waiting now, the host's
    // state of the long work kept aside meanwhile.
    void RunWaitingBriefWork();

private:
    struct Job {
        Length length;
        std::function<void()> run;
    };
    void Post(Length length, std::function<void()> run);
    void Serve();

    HostSession &session_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};
