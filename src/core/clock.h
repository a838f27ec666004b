#pragma once
// Waits of background tasks and workers go through the agent's clock, so tests
// step time instead of sleeping, and a test's agent can end every wait at once.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zen {

class Clock {
public:
    virtual ~Clock() = default;
    // Waits for the duration; false when the clock was stopped (at once or meanwhile).
    virtual bool sleepFor(std::chrono::milliseconds duration) = 0;
    // Ends every wait now and later (a test's agent shutting down).
    virtual void stopAll() = 0;
};

class RealClock final : public Clock {
public:
    bool sleepFor(std::chrono::milliseconds duration) override {
        std::unique_lock<std::mutex> lock(m_);
        return !cv_.wait_for(lock, duration, [this] { return stopped_; });
    }
    void stopAll() override {
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

}  // namespace zen
