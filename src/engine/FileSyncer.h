#pragma once
// Puts what was written to a file on disk a little after the first write of a
// burst, on a thread of its own, so that no write waits for the disk and a
// power cut takes at most the last burst. A killed process needs none of it:
// what write() handed to the kernel stays. Without threads (engine/Threads.h)
// each write is synced as it comes.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class FileSyncer {
public:
    static constexpr std::chrono::milliseconds kBurstTime{100};  // writes this close together share one sync

    explicit FileSyncer(std::string path, std::chrono::milliseconds burstTime = kBurstTime);
    ~FileSyncer();  // syncs what is still pending, then stops
    FileSyncer(const FileSyncer&) = delete;
    FileSyncer& operator=(const FileSyncer&) = delete;

    // Something reached the file; a sync follows within the burst time. Cheap: no disk work here.
    void Written();

private:
    void Run();
    void Sync() const;

    const std::string path_;
    const std::chrono::milliseconds burstTime_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last, so it starts once everything above exists; none without threads
};

}  // namespace engine
