#pragma once
// The one thread that does the store's disk work, so that a save never
// stalls a frame: the main thread hands over the bytes of a file, the writer
// writes them atomically, in the order handed over. Once a second it also
// flushes the event journal. Failures come back as lines for the main thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analytics/LocalStore.h"

namespace Zentrofa::Analytics {

class StoreWriter {
public:
    struct Job {
        std::string path;
        FileBytes bytes;
        std::string errorPrefix;         // "SaveEventLog: " or "SaveUserProperties: "
        std::function<void()> afterSave;  // on the writer, once the file is on disk
    };

    // `everySecond` runs on the writer about once a second (the journal's flush).
    explicit StoreWriter(std::function<void()> everySecond = {});
    // Finishes what was handed over, then stops.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void Submit(Job job);
    // Waits up to the given time for every job handed over so far; true if they are done.
    bool WaitIdle(double seconds);
    // The failure lines since the last call, each with its prefix.
    std::vector<std::string> TakeErrors();
    // The largest buffer of a finished save, emptied, for the next save to fill.
    FileBytes TakeSpare();

private:
    void Run();

    std::function<void()> everySecond_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool busy_ = false, stopping_ = false;
    std::vector<std::string> errors_;
    FileBytes spare_;
    std::thread thread_;  // last: starts once everything above is made
};

}  // namespace Zentrofa::Analytics
