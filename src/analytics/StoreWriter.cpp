/*
 * Passes saves and buffer releases through one first-in, first-out queue, which a single thread
 * drains with the mutex dropped during disk work. Submit and Release append entries, Run carries
 * them out, and TakeErrors collects what failed. Without threads, the same calls do the work on
 * the spot, so nothing is ever queued.
 */
#include "analytics/StoreWriter.h"

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

StoreWriter::StoreWriter(std::function<void()> everySecond)
    : everySecond_(std::move(everySecond))
#if GLOWSHOT_THREADS
      , thread_([this] { Run(); })
#endif
{
}

StoreWriter::~StoreWriter() {
#if GLOWSHOT_THREADS
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so Run cannot miss it between testing its wait condition and going
        // to sleep. Run still empties the queue before it leaves, so the join lasts as long as the
        // remaining saves.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
#else
    if (everySecond_) everySecond_();
#endif
}

std::string StoreWriter::Save(const Job& job) {
    // An entry made by Release has an empty path and passes through here as a successful no-op.
    if (job.path.empty()) return {};
    std::string error;
    const bool saved = job.eventLog
                           ? LocalStore::WriteEventLog(job.path, job.lastGeneration, job.inFlight, job.records, error)
                           : LocalStore::WriteFile(job.path, job.bytes, error);
    if (!saved) return job.errorPrefix + error;
    if (job.afterSave) job.afterSave();
    return {};
}

void StoreWriter::Submit(Job job) {
#if GLOWSHOT_THREADS
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), {}});
    }
    wake_.notify_one();
#else
    std::string failure = Save(job);
    if (!failure.empty()) errors_.push_back(std::move(failure));
#endif
}

void StoreWriter::Release(std::shared_ptr<const void> records) {
#if GLOWSHOT_THREADS
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({{}, std::move(records)});
    }
    wake_.notify_one();
#else
    records.reset();  // every save that named them is done
#endif
}

bool StoreWriter::WaitIdle(double seconds) {
    std::unique_lock lock(mutex_);
    // busy_ covers the job already taken off the queue but still being written. Jobs submitted
    // during the wait prolong it.
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return jobs_.empty() && !busy_; });
}

std::vector<std::string> StoreWriter::TakeErrors() {
    std::lock_guard lock(mutex_);
    return std::exchange(errors_, {});
}

void StoreWriter::Poll() {
#if !GLOWSHOT_THREADS
    const auto now = std::chrono::steady_clock::now();
    if (now < nextFlush_) return;
    // Counted from now, not from the missed time: due at 10.0 and polled at 13.4, it flushes once
    // and is next due at 14.4.
    nextFlush_ = now + kFlushInterval;
    if (everySecond_) everySecond_();
#endif
}

void StoreWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_until(lock, nextFlush_, [&] { return stopping_ || !jobs_.empty(); });
        if (!jobs_.empty()) {
            Queued next = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string failure = Save(next.job);
            next = {};  // released records are freed here, after every save that named them
            lock.lock();
            // Stored before busy_ drops, so after WaitIdle returns true, TakeErrors already has
            // this job's failure.
            if (!failure.empty()) errors_.push_back(std::move(failure));
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextFlush_) {
            lock.unlock();
            if (everySecond_) everySecond_();
            lock.lock();
            nextFlush_ = std::chrono::steady_clock::now() + kFlushInterval;
        }
        // Tested again because a job may have been submitted while the flush ran unlocked.
        if (stopping_ && jobs_.empty()) break;
    }
    lock.unlock();
    if (everySecond_) everySecond_();  // the journal's last entries reach the disk too
}

}  // namespace Zentrofa::Analytics
