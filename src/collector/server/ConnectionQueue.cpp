#include "collector/server/ConnectionQueue.h"

#include <fmt/format.h>

#include <chrono>

#include "collector/server/CollectorLog.h"

namespace glowshot::collector {

namespace {

constexpr size_t kRefusalBacklog = 64;  // connections the refusal thread holds before the accepting thread helps

thread_local bool tRefusing = false;
thread_local int tRequests = 0;
thread_local ConnectionQueue* tQueue = nullptr;  // the queue whose connection this thread serves

}  // namespace

ConnectionQueue::ConnectionQueue(size_t workers, size_t maxWaiting, double readTimeoutSeconds)
    : workers_(workers), maxWaiting_(maxWaiting), readTimeoutSeconds_(readTimeoutSeconds) {
    for (size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(false); });
    threads_.emplace_back([this] { Work(true); });
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

bool ConnectionQueue::Refusing() { return tRefusing; }
void ConnectionQueue::CountRequest() { ++tRequests; }
void ConnectionQueue::Load(size_t& serving, size_t& waiting) {
    serving = waiting = 0;
    if (!tQueue) return;
    std::lock_guard lock(tQueue->mutex_);
    serving = tQueue->serving_;
    waiting = tQueue->waiting_.size();
}

void ConnectionQueue::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (serving_ + waiting_.size() < workers_ + maxWaiting_) {
        waiting_.push_back(std::move(fn));
        lock.unlock();
        wake_.notify_all();
        return;
    }
    if (refusals_.size() < kRefusalBacklog) {
        refusals_.push_back(std::move(fn));
        lock.unlock();
        wake_.notify_all();
        return;
    }
    lock.unlock();
    Run(fn, true);
}

void ConnectionQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ConnectionQueue::Work(bool refusals) {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            auto& queue = refusals ? refusals_ : waiting_;
            wake_.wait(lock, [&] { return stopping_ || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and every connection served
            fn = std::move(queue.front());
            queue.pop_front();
            if (!refusals) ++serving_;
        }
        Run(fn, refusals);
        if (!refusals) {
            std::lock_guard lock(mutex_);
            --serving_;
        }
    }
}

void ConnectionQueue::Run(std::function<void()>& fn, bool refusing) {
    tRefusing = refusing;
    tRequests = 0;
    tQueue = this;
    const auto start = std::chrono::steady_clock::now();
    fn();  // the TLS handshake, then the connection's requests, then the socket is closed
    if (tRequests == 0 && !refusing) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds >= readTimeoutSeconds_ * 0.9) {
            CollectorLog::Line(fmt::format("a connection sent no whole request within the read time-out of {:g} s; "
                                           "closed",
                                           readTimeoutSeconds_));
        } else {
            CollectorLog::Line("a connection closed before a whole request (a failed TLS handshake, or nothing sent)");
        }
    }
    tRefusing = false;
    tQueue = nullptr;
}

}  // namespace glowshot::collector
