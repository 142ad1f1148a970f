/*
 * Runs posted jobs on a fixed set of threads, which take them oldest first from one queue guarded,
 * like the stop flag, by mutex_.
 */
#include "collector/server/QueryPool.h"

namespace glowshot::collector {

QueryPool::QueryPool(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

QueryPool::~QueryPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void QueryPool::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void QueryPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Empty here means stopping; a stopping pool with jobs left keeps taking them.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so others can post and take jobs meanwhile.
        job();
    }
}

}  // namespace glowshot::collector
