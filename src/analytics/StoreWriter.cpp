#include "analytics/StoreWriter.h"

#include "analytics/LocalStore.h"
#include "engine/Threads.h"

namespace Zentrofa::Analytics {

StoreWriter::StoreWriter(std::function<void()> everySecond) : everySecond_(std::move(everySecond)) {
    if constexpr (engine::kThreads) thread_ = std::thread([this] { Run(); });
}

StoreWriter::~StoreWriter() {
    if (!thread_.joinable()) {
        if (everySecond_) everySecond_();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreWriter::Submit(Job job) {
    if constexpr (!engine::kThreads) {
        // No writer thread: the save is done here, and the flush follows it.
        std::string failure = Perform(job);
        if (!failure.empty()) errors_.push_back(std::move(failure));
        if (everySecond_) everySecond_();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), {}});
    }
    wake_.notify_one();
}

void StoreWriter::Release(std::vector<std::string> records) {
    if constexpr (!engine::kThreads) return;  // every save that named them is done: freed here
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({{}, std::move(records)});
    }
    wake_.notify_one();
}

bool StoreWriter::WaitIdle(double seconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return jobs_.empty() && !busy_; });
}

std::vector<std::string> StoreWriter::TakeErrors() {
    std::lock_guard lock(mutex_);
    return std::exchange(errors_, {});
}

std::string StoreWriter::Perform(Job& job) {
    if (job.path.empty()) return "";
    if (job.recordList) {
        encoded_.Clear();
        LocalStore::EncodeRecordList(job.records, encoded_);
    }
    std::string error;
    if (!LocalStore::WriteFile(job.path, job.recordList ? encoded_ : job.bytes, error)) return job.errorPrefix + error;
    if (job.afterSave) job.afterSave();
    return "";
}

void StoreWriter::Run() {
    auto nextFlush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_until(lock, nextFlush, [&] { return stopping_ || !jobs_.empty(); });
        if (!jobs_.empty()) {
            Queued next = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string failure = Perform(next.job);
            next = {};  // released records are freed here, after every save that named them
            lock.lock();
            if (!failure.empty()) errors_.push_back(std::move(failure));
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextFlush) {
            lock.unlock();
            if (everySecond_) everySecond_();
            lock.lock();
            nextFlush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (stopping_ && jobs_.empty()) break;
    }
    lock.unlock();
    if (everySecond_) everySecond_();  // the journal's last entries reach the disk too
}

}  // namespace Zentrofa::Analytics
