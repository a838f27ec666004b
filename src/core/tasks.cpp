/*
 * Keeps a count of running detached threads under one mutex, so waitIdle blocks until each spawned
 * function has returned.
 */
#include "core/tasks.h"

#include <thread>

namespace zen {

void TaskGroup::spawn(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_);
        // The task is counted before its thread starts, so waitIdle never sees zero too early.
        ++running_;
    }
    std::thread([this, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lock(m_);
        --running_;
        cv_.notify_all();
    }).detach();
}

void TaskGroup::waitIdle() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace zen
