#pragma once
// Fire-and-forget tasks on detached threads. The product never waits for them
// (the process ends with them running); a test's agent waits in its destructor
// so no task outlives the records it uses.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zen {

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
