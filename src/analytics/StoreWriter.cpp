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
        jobs_.push_back(std::move(job));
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

FileBytes StoreWriter::TakeSpare() {
    std::lock_guard lock(mutex_);
    FileBytes spare = std::move(spare_);
    spare_ = FileBytes();
    spare.Clear();
    return spare;
}

void StoreWriter::Run() {
    auto nextFlush = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_until(lock, nextFlush, [&] { return stopping_ || !jobs_.empty(); });
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string error;
            const bool saved = LocalStore::WriteFile(job.path, job.bytes, error);
            if (saved && job.afterSave) job.afterSave();
            lock.lock();
            if (!saved) errors_.push_back(job.errorPrefix + error);
            if (job.bytes.capacity() > spare_.capacity()) spare_ = std::move(job.bytes);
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
