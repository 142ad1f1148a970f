#pragma once
// The one thread that does the store's disk work, so that a save never
// stalls a frame: the main thread hands over a file's bytes, or the event
// log's records by reference, and the writer writes the file atomically, in
// the order handed over. Once a second it also flushes the event journal.
// Failures come back as lines for the main thread.
//
// Built with GLOWSHOT_THREADS=0 there is no thread: a save is written where
// it is handed over, and Poll (once a frame) runs the flush when it is due.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analytics/LocalStore.h"

#include "engine/Threads.h"  // GLOWSHOT_THREADS

namespace Zentrofa::Analytics {

class StoreWriter {
public:
    struct Job {
        std::string path;
        FileBytes bytes;
        // When set, the file is the event log written from `records` instead.
        // The texts must stay alive and unchanged until the job is done: the
        // job holds `keep`, and the main thread hands records it drops to Release.
        bool eventLog = false;
        uint64_t lastGeneration = 0;
        size_t inFlight = 0;
        std::vector<std::string_view> records;
        std::shared_ptr<const void> keep;
        std::string errorPrefix;          // "SaveEventLog: " or "SaveUserProperties: "
        std::function<void()> afterSave;  // on the writer, once the file is on disk
    };

    // `everySecond` runs on the writer about once a second (the journal's flush), and once more when it stops.
    explicit StoreWriter(std::function<void()> everySecond = {});
    // Finishes what was handed over, then stops.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void Submit(Job job);
    // Frees what the pointer holds once the saves handed over before it are done.
    void Release(std::shared_ptr<const void> records);
    // Waits up to the given time for every job handed over so far; true if they are done.
    bool WaitIdle(double seconds);
    // The failure lines since the last call, each with its prefix.
    std::vector<std::string> TakeErrors();
    // Once a frame, from the main thread: the flush when it is due, where there is no thread.
    void Poll();

private:
    void Run();
    // Writes one job's file; the failure line, or empty.
    static std::string Save(const Job& job);

    std::function<void()> everySecond_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    struct Queued {
        Job job;
        std::shared_ptr<const void> released;
    };
    std::deque<Queued> jobs_;
    bool busy_ = false, stopping_ = false;
    std::vector<std::string> errors_;
    static constexpr std::chrono::seconds kFlushInterval{1};  // a power cut takes at most this much of the journal
    std::chrono::steady_clock::time_point nextFlush_ = std::chrono::steady_clock::now() + kFlushInterval;
#if GLOWSHOT_THREADS
    std::thread thread_;  // last: starts once everything above is made
#endif
};

}  // namespace Zentrofa::Analytics
