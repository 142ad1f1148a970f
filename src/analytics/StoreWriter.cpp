/*
 * Runs file saves on one background thread fed by a first-in, first-out queue. Submit and Release
 * append entries under the mutex, and Run takes them one at a time, dropping the lock while it
 * works. Failures collect in a shared list until TakeErrors empties it. When the queue is empty
 * and a second has passed, Run calls the periodic callback instead.
 */
#include "analytics/StoreWriter.h"

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

StoreWriter::StoreWriter(std::function<void()> everySecond)
    : everySecond_(std::move(everySecond)), thread_([this] { Run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreWriter::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), {}});
    }
    wake_.notify_one();
}

void StoreWriter::Release(std::vector<std::string> records) {
    {
        std::lock_guard lock(mutex_);
        // A job with an empty path writes nothing and only carries the strings. Moving the vector
        // leaves its strings at their addresses, so views held by earlier jobs stay valid until
        // this entry's turn.
        jobs_.push_back({{}, std::move(records)});
    }
    wake_.notify_one();
}

bool StoreWriter::WaitIdle(double seconds) {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last job may already be popped and still be writing, which
    // busy_ shows.
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return jobs_.empty() && !busy_; });
}

std::vector<std::string> StoreWriter::TakeErrors() {
    std::lock_guard lock(mutex_);
    return std::exchange(errors_, {});
}

void StoreWriter::Run() {
    auto nextFlush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_until(lock, nextFlush, [&] { return stopping_ || !jobs_.empty(); });
        if (!jobs_.empty()) {
            Queued next = std::move(jobs_.front());
            jobs_.pop_front();
            // Set before the lock is released, so that WaitIdle never sees an empty queue while
            // this job is unfinished.
            busy_ = true;
            lock.unlock();
            Job& job = next.job;
            std::string error;
            bool saved = true;
            if (!job.path.empty()) {
                if (job.recordList) {
                    encoded_.Clear();
                    LocalStore::EncodeRecordList(job.records, encoded_);
                }
                saved = LocalStore::WriteFile(job.path, job.recordList ? encoded_ : job.bytes, error);
                if (saved && job.afterSave) job.afterSave();
            }
            std::string failure = saved ? std::string() : job.errorPrefix + error;
            next = {};  // released records are freed here, after every save that named them
            lock.lock();
            // Stored before busy_ is cleared, so a caller whose WaitIdle returned true finds this
            // failure in TakeErrors.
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
        // Stopping ends the loop only once the queue is drained, so the destructor's join waits
        // for the remaining saves.
        if (stopping_ && jobs_.empty()) break;
    }
    lock.unlock();
    if (everySecond_) everySecond_();  // the journal's last entries reach the disk too
}

}  // namespace Zentrofa::Analytics
