#include "engine/FileSyncer.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/Threads.h"

namespace engine {

FileSyncer::FileSyncer(std::string path, std::chrono::milliseconds burstTime)
    : path_(std::move(path)), burstTime_(burstTime) {
    if constexpr (kThreads) thread_ = std::thread([this] { Run(); });
}

FileSyncer::~FileSyncer() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FileSyncer::Written() {
    if constexpr (!kThreads) {
        Sync();  // no thread to wait for the burst: each write is synced as it comes
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (pending_) return;
        pending_ = true;
    }
    wake_.notify_one();
}

void FileSyncer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return pending_ || stopping_; });
        if (!pending_) return;
        wake_.wait_for(lock, burstTime_, [&] { return stopping_; });  // the rest of the burst
        pending_ = false;
        lock.unlock();
        Sync();
        lock.lock();
    }
}

void FileSyncer::Sync() const {
    // Any descriptor of the file will do: the kernel flushes the file, not the descriptor.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // gone (closed and removed): nothing left to keep
    ::fdatasync(fd);
    ::close(fd);
}

}  // namespace engine
