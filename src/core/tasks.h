#pragma once
// Fire-and-forget tasks on detached threads. The product never waits for them
// (the process ends with them running); a test's agent waits in its destructor
// so no task outlives the records it uses.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zen {

// Lets waits in background tasks end early when a test's agent shuts down.
// The product never signals it: its tasks are cut off by the process exit.
class StopSignal {
public:
    // Waits for the duration; false when a stop was requested (at once or meanwhile).
    template <typename Rep, typename Period>
    bool sleepFor(std::chrono::duration<Rep, Period> d) {
        std::unique_lock<std::mutex> lock(m_);
        return !cv_.wait_for(lock, d, [this] { return stopped_; });
    }
    void requestStop() {
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { waitIdle(); }

    // Runs fn on a new detached thread. fn must catch its own exceptions.
    void spawn(std::function<void()> fn);
    void waitIdle();

private:
    std::mutex m_;
    std::condition_variable cv_;
    int running_ = 0;
};

}  // namespace zen
