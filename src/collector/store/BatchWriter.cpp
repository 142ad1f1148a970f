#include "collector/store/BatchWriter.h"

#include <algorithm>
#include <future>
#include <vector>

namespace glowshot::collector {

BatchWriter::BatchWriter(RecordStore& store, size_t maxRecordsPerWrite)
    : store_(store), maxRecordsPerWrite_(maxRecordsPerWrite), thread_([this] { Run(); }) {}

BatchWriter::~BatchWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BatchWriter::Submit(std::shared_ptr<const Batch> batch, Done done) {
    {
        std::lock_guard lock(mutex_);
        queuedRecords_ += batch->records.size() + batch->quarantined.size();
        queue_.push_back(Pending{std::move(batch), std::move(done), std::chrono::steady_clock::now()});
    }
    wake_.notify_one();
}

WriteOutcome BatchWriter::Write(const Batch& batch) {
    std::promise<WriteOutcome> answer;
    std::future<WriteOutcome> outcome = answer.get_future();
    // The caller waits below, so the batch outlives the write without a copy.
    Submit(std::shared_ptr<const Batch>(&batch, [](const Batch*) {}),
           [&answer](WriteOutcome o) { answer.set_value(std::move(o)); });
    return outcome.get();
}

BatchWriter::Totals BatchWriter::TakeTotals() {
    std::lock_guard lock(mutex_);
    Totals t = totals_;
    totals_ = {};
    return t;
}

void BatchWriter::Run() {
    std::vector<Pending> taken;
    std::vector<const Batch*> batches;
    const GroupPolicy policy = store_.Grouping();
    const size_t least = std::min(policy.minRecords, maxRecordsPerWrite_);
    std::chrono::steady_clock::time_point lastWriteStarted, lastWriteEnded;  // none yet: nothing to gather for
    size_t inFlight = 0;  // batches of the last group and those that queued during its write
    auto size = [](const Pending& p) { return p.batch->records.size() + p.batch->quarantined.size(); };
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            // What arrived while the last write was in flight goes at once: the group gathered meanwhile.
            // An idle writer gathers for about as long as a write takes, never past the group's rows
            // or longest wait, so a lone batch is held for one write's time at most.
            const auto gather = std::min<std::chrono::steady_clock::duration>(
                lastWriteEnded - lastWriteStarted, std::chrono::milliseconds(policy.maxWaitMs));
            if (policy.awaitAnswered) {
                wake_.wait_until(lock, lastWriteEnded + gather,
                                 [&] { return stopping_ || queue_.size() >= inFlight; });
            } else if (least > 0 && queue_.front().arrived >= lastWriteEnded) {
                wake_.wait_until(lock, queue_.front().arrived + gather,
                                 [&] { return stopping_ || queuedRecords_ >= least; });
            }
            // At least one batch, however large; then more while they fit.
            size_t records = 0;
            taken.clear();
            while (!queue_.empty() && (taken.empty() || records + size(queue_.front()) <= maxRecordsPerWrite_)) {
                records += size(queue_.front());
                taken.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            queuedRecords_ -= records;
        }
        batches.clear();
        for (const Pending& p : taken) batches.push_back(p.batch.get());
        lastWriteStarted = std::chrono::steady_clock::now();
        std::vector<WriteOutcome> outcomes;
        try {
            outcomes = store_.Write(batches);
        } catch (const std::exception& e) {
            outcomes.assign(batches.size(), WriteOutcome{false, -1, e.what()});
        }
        {
            std::lock_guard lock(mutex_);
            inFlight = taken.size() + queue_.size();
            ++totals_.writes;
            for (size_t i = 0; i < taken.size(); ++i) {
                const WriteOutcome& o = outcomes[i];
                if (o.ok) {
                    ++totals_.batches;
                    totals_.records += static_cast<int64_t>(taken[i].batch->records.size());
                    if (o.added >= 0 && totals_.added >= 0) totals_.added += o.added;
                    else totals_.added = -1;  // the store cannot tell new from resent
                } else {
                    ++totals_.failedBatches;
                }
            }
        }
        lastWriteEnded = std::chrono::steady_clock::now();
        // Only this group's waiters hear of it.
        for (size_t i = 0; i < taken.size(); ++i) taken[i].done(std::move(outcomes[i]));
    }
}

}  // namespace glowshot::collector
