#include "collector/store/BatchWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace glowshot::collector;

namespace {

// A store that only writes: it counts each write's batches and can hold its first write until
// the test lets it go. Its grouping asks for far more rows, and a far longer wait, than any
// test would sit out, so a batch that waits for them hangs the test.
class HeldStore : public RecordStore {
public:
    explicit HeldStore(bool holdFirst, GroupPolicy grouping = {1000000, 3600 * 1000}) : grouping_(grouping) {
        if (!holdFirst) release_.set_value();
    }
    std::string Describe() const override { return "held"; }
    GroupPolicy Grouping() const override { return grouping_; }
    std::vector<WriteOutcome> Write(const std::vector<const Batch*>& batches) override {
        {
            std::lock_guard lock(mutex_);
            writes_.push_back(batches.size());
            if (writes_.size() == 1) started_.set_value();
        }
        if (writes_.size() == 1) released_.wait();
        return std::vector<WriteOutcome>(batches.size(), WriteOutcome{true, 0, {}});
    }
    void WaitFirstStarted() { startedFuture_.wait(); }
    void Release() { release_.set_value(); }
    std::vector<size_t> Writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    TypeCounts Counts(const CountFilter&) override { throw StoreError("writes only"); }
    std::vector<AppSummary> Apps() override { throw StoreError("writes only"); }
    std::vector<DayActivity> Daily(const DayRange&) override { throw StoreError("writes only"); }
    std::vector<ActiveDay> Active(const DayRange&) override { throw StoreError("writes only"); }
    SessionFigures Sessions(const DayRange&, const std::vector<int64_t>&) override { throw StoreError("writes only"); }
    std::vector<LevelFigures> Funnel(const DayRange&) override { throw StoreError("writes only"); }
    std::vector<LevelPlayers> LastLevels(const DayRange&) override { throw StoreError("writes only"); }
    std::vector<Cohort> Retention(const DayRange&) override { throw StoreError("writes only"); }
    AdFigures Ads(const DayRange&) override { throw StoreError("writes only"); }
    std::vector<GroupFigures> AbTests(const DayRange&) override { throw StoreError("writes only"); }
    std::vector<StoredRecord> LastRecords(const DayRange&, int) override { throw StoreError("writes only"); }
    QuarantineFigures Quarantine(int) override { throw StoreError("writes only"); }

private:
    GroupPolicy grouping_;
    std::mutex mutex_;
    std::vector<size_t> writes_;
    std::promise<void> started_, release_;
    std::shared_future<void> startedFuture_ = started_.get_future().share();
    std::shared_future<void> released_ = release_.get_future().share();
};

std::shared_ptr<const Batch> OneRecordBatch() {
    auto b = std::make_shared<Batch>();
    b->records.emplace_back();
    return b;
}

}  // namespace

// An idle writer holds a batch for its last write's time at most, however many rows and however
// long a wait the store's groups allow.
TEST(BatchWriter, LoneBatchIsNotHeldForItsGroupsRows) {
    for (const GroupPolicy policy : {GroupPolicy{1000000, 3600 * 1000}, GroupPolicy{0, 3600 * 1000, true}}) {
        SCOPED_TRACE(policy.awaitAnswered ? "awaiting the answered" : "gathering rows");
        HeldStore store(false, policy);
        BatchWriter writer(store, 100000);
        EXPECT_TRUE(writer.Write(*OneRecordBatch()).ok) << "the first batch";
        EXPECT_TRUE(writer.Write(*OneRecordBatch()).ok) << "a batch after a quick write";
        EXPECT_TRUE(writer.Write(*OneRecordBatch()).ok) << "and another";
        EXPECT_EQ(store.Writes(), (std::vector<size_t>{1, 1, 1}));
    }
}

// Awaiting the answered: a client answered by a write comes back with its next batch a moment
// later, and joins those that queued during the write instead of taking a commit of its own.
TEST(BatchWriter, TheClientsAWriteAnsweredShareTheNextGroup) {
    HeldStore store(true, GroupPolicy{0, 3600 * 1000, true});
    BatchWriter writer(store, 100000);
    std::promise<void> firstDone;
    writer.Submit(OneRecordBatch(), [&](WriteOutcome o) {
        EXPECT_TRUE(o.ok);
        firstDone.set_value();
    });
    store.WaitFirstStarted();
    std::promise<void> others[3];
    writer.Submit(OneRecordBatch(), [&](WriteOutcome) { others[0].set_value(); });
    writer.Submit(OneRecordBatch(), [&](WriteOutcome) { others[1].set_value(); });
    // The first write's time bounds the wait: long beside the first client's way back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread comesBack([&] {
        firstDone.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writer.Submit(OneRecordBatch(), [&](WriteOutcome) { others[2].set_value(); });
    });
    store.Release();
    for (auto& o : others) o.get_future().wait();
    comesBack.join();
    EXPECT_EQ(store.Writes(), (std::vector<size_t>{1, 3}));
}

// What arrived while a write was in flight is the next group, written once that write returns.
TEST(BatchWriter, BatchesArrivingDuringAWriteAreTheNextGroup) {
    HeldStore store(true);
    BatchWriter writer(store, 100000);
    std::promise<void> firstDone;
    writer.Submit(OneRecordBatch(), [&](WriteOutcome o) {
        EXPECT_TRUE(o.ok);
        firstDone.set_value();
    });
    store.WaitFirstStarted();
    std::promise<void> secondDone, thirdDone;
    writer.Submit(OneRecordBatch(), [&](WriteOutcome o) {
        EXPECT_TRUE(o.ok);
        secondDone.set_value();
    });
    writer.Submit(OneRecordBatch(), [&](WriteOutcome o) {
        EXPECT_TRUE(o.ok);
        thirdDone.set_value();
    });
    store.Release();
    firstDone.get_future().wait();
    secondDone.get_future().wait();
    thirdDone.get_future().wait();
    EXPECT_EQ(store.Writes(), (std::vector<size_t>{1, 2}));
}
