#pragma once
// A few threads for the dashboard's figures, off the connection threads: a
// figure over ten million records takes seconds, and uploads must not wait
// behind it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace glowshot::collector {

class QueryPool {
public:
    explicit QueryPool(size_t threads);
    // Runs what was handed over, then stops.
    ~QueryPool();
    QueryPool(const QueryPool&) = delete;
    QueryPool& operator=(const QueryPool&) = delete;

    void Post(std::function<void()> job);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace glowshot::collector
