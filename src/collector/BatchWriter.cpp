/*
 * Gathers batches from several calling threads into joint writes made by one background thread.
 * Write queues a pointer to its own Pending and sleeps; Run takes what fits, passes it to the
 * store in one call and hands each caller its outcome. The mutex guards the queue, the stop flag
 * and the totals, and is not held while the store writes, so callers can queue the next round
 * meanwhile.
 */
#include "collector/BatchWriter.h"

#include <vector>

namespace glowshot::collector {

BatchWriter::BatchWriter(RecordStore& store, size_t maxRecordsPerWrite)
    : store_(store), maxRecordsPerWrite_(maxRecordsPerWrite), thread_([this] { Run(); }) {}

// Run leaves only when the queue is empty, so batches queued before the stop are still written
// before join returns.
BatchWriter::~BatchWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

WriteOutcome BatchWriter::Write(const Batch& batch) {
    // Lives on this stack while the queue holds its address; waiting for done is what keeps that
    // pointer valid.
    Pending pending{&batch, {}, false};
    std::unique_lock lock(mutex_);
    queue_.push_back(&pending);
    wake_.notify_one();
    done_.wait(lock, [&] { return pending.done; });
    return pending.outcome;
}

BatchWriter::Totals BatchWriter::TakeTotals() {
    std::lock_guard lock(mutex_);
    Totals t = totals_;
    totals_ = {};
    return t;
}

void BatchWriter::Run() {
    std::vector<Pending*> taken;
    std::vector<const Batch*> batches;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            // At least one batch, however large; then more while they fit.
            size_t records = 0;
            taken.clear();
            // With a limit of 100 and batches of 60, 30 and 20 waiting, the first two go (90) and
            // the third waits, as 110 is too many.
            while (!queue_.empty() &&
                   (taken.empty() || records + queue_.front()->batch->records.size() <= maxRecordsPerWrite_)) {
                records += queue_.front()->batch->records.size();
                taken.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        batches.clear();
        for (Pending* p : taken) batches.push_back(p->batch);
        std::vector<WriteOutcome> outcomes;
        try {
            outcomes = store_.Write(batches);
        } catch (const std::exception& e) {
            // An exception fails every batch of this joint write with the same message.
            outcomes.assign(batches.size(), WriteOutcome{false, -1, e.what()});
        }
        {
            std::lock_guard lock(mutex_);
            ++totals_.writes;
            for (size_t i = 0; i < taken.size(); ++i) {
                taken[i]->outcome = std::move(outcomes[i]);
                taken[i]->done = true;
                const WriteOutcome& o = taken[i]->outcome;
                if (o.ok) {
                    ++totals_.batches;
                    totals_.records += static_cast<int64_t>(taken[i]->batch->records.size());
                    // Once -1, the sum stays -1 until TakeTotals resets it.
                    if (o.added >= 0 && totals_.added >= 0) totals_.added += o.added;
                    else totals_.added = -1;  // the store cannot tell new from resent
                } else {
                    ++totals_.failedBatches;
                }
            }
        }
        // All callers wait on the same condition, so all are woken and each checks its own done.
        done_.notify_all();
    }
}

}  // namespace glowshot::collector
