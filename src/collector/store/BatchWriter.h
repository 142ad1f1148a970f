#pragma once
// The one thread that writes to the store. Request threads hand over their
// batches and wait; the writer takes every batch waiting at that moment (up
// to a number of records) into one store write, so one commit (SQLite's sync
// to disk, ClickHouse's insert) serves many requests, each batch still whole
// or not at all. A request is answered only once its write has returned.
// A store that wants larger writes (ClickHouse: a part per insert) gets what
// arrived while its last write was in flight at once; an idle writer gathers
// for as long as its last write took, bounded by the group's rows and wait.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class BatchWriter {
public:
    BatchWriter(RecordStore& store, size_t maxRecordsPerWrite);
    // Writes what was handed over, then stops.
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Hands the batch over; `done` runs on the writer's thread once its group is stored or
    // failed, and must not block (an event-driven server posts the answer to its own threads).
    using Done = std::function<void(WriteOutcome)>;
    void Submit(std::shared_ptr<const Batch> batch, Done done);
    // Blocks until the batch is stored, or its write failed.
    WriteOutcome Write(const Batch& batch);

    struct Totals {
        int64_t writes = 0, batches = 0, records = 0, added = 0, failedBatches = 0;
    };
    // Since the last call.
    Totals TakeTotals();

private:
    struct Pending {
        std::shared_ptr<const Batch> batch;
        Done done;
        std::chrono::steady_clock::time_point arrived;
    };
    void Run();

    RecordStore& store_;
    size_t maxRecordsPerWrite_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    size_t queuedRecords_ = 0;
    bool stopping_ = false;
    Totals totals_;
    std::thread thread_;
};

}  // namespace glowshot::collector
