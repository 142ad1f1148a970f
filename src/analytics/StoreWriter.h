#pragma once
// The one thread that does the store's disk work, so that a save never
// stalls a frame: the main thread hands over a file's bytes, or the event
// log's records by reference, and the writer writes the file atomically, in
// the order handed over. Once a second it also flushes the event journal.
// Failures come back as lines for the main thread. Without threads
// (engine/Threads.h) each job is done as it is handed over, the flush after it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

class StoreWriter {
public:
    struct Job {
        std::string path;
        FileBytes bytes;
        // When set, the file is this list of records instead, encoded on the
        // writer. The texts must stay alive and unchanged until the job is
        // done: the main thread hands records it drops to Release.
        std::vector<std::string_view> records;
        bool recordList = false;
        std::string errorPrefix;          // "SaveEventLog: " or "SaveUserProperties: "
        std::function<void()> afterSave;  // on the writer, once the file is on disk
    };

    // `everySecond` runs on the writer about once a second (the journal's flush).
    explicit StoreWriter(std::function<void()> everySecond = {});
    // Finishes what was handed over, then stops.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void Submit(Job job);
    // Frees the records once the saves handed over before them are done.
    void Release(std::vector<std::string> records);
    // Waits up to the given time for every job handed over so far; true if they are done.
    bool WaitIdle(double seconds);
    // The failure lines since the last call, each with its prefix.
    std::vector<std::string> TakeErrors();

private:
    void Run();
    // Does one job; its failure line, or empty.
    std::string Perform(Job& job);

    std::function<void()> everySecond_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    struct Queued {
        Job job;
        std::vector<std::string> released;
    };
    std::deque<Queued> jobs_;
    bool busy_ = false, stopping_ = false;
    std::vector<std::string> errors_;
    FileBytes encoded_;  // the writer's own, reused for every record list
    std::thread thread_;  // last: starts once everything above is made; none without threads
};

}  // namespace Zentrofa::Analytics
