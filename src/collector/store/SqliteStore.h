#pragma once
// The embedded store: one SQLite file in the collector's data folder (WAL,
// every commit synced). The common fields sit in columns of `records`, the
// whole texts beside them in `record_texts`, one row per A/B membership in
// `ab_members`; a unique index on the text's digest keeps each record once.
// One connection writes (the batch writer's thread); readers take their own,
// and a thread of its own copies the log into the file (the checkpoint), off
// the commit's path.
//
// The store is what was answered: the file is checked at start (its header
// and schema, every page of a small one) and never written when damaged;
// before each write the path must still name the open file; a corruption or
// I/O error stops every later write until a restart. Each stop is one line.
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class SqliteRollups;
struct SqliteOptions {
    bool checkEveryPage = false;          // --check-store: however large the file
    size_t checkedUpTo = 256u << 20;      // bytes: a file up to this size has every page checked at start
    int64_t checkpointFrames = 4096;      // log frames (pages) that wake the checkpoint thread
    int64_t restartFrames = 65536;        // log frames (256 MiB) past which a checkpoint waits for the writer
                                          // and the log starts over: a writer that never pauses keeps it growing
    const char* vfs = nullptr;            // SQLite's file layer; null: the default (tests pass their own)
    bool summaries = true;                // false: no summaries kept (a benchmark's comparison; the dashboard reads none)
    int64_t groupWaitMs = 10;             // the longest the writer waits for the clients it just answered
};

class SqliteStore : public RecordStore {
public:

    // Null, with the reason, when the file cannot be opened or made; `damaged` is then set when
    // the file is malformed (it is left as it was).
    static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error, const SqliteOptions& options = {},
                                             bool* damaged = nullptr);
    ~SqliteStore() override;

    std::string Describe() const override { return "sqlite " + path_; }
    std::vector<WriteOutcome> Write(const std::vector<const Batch*>& batches) override;
    // A commit is an fsync: the clients just answered are awaited (briefly) so they share the next.
    GroupPolicy Grouping() const override { return {0, options_.groupWaitMs, options_.groupWaitMs > 0}; }

    TypeCounts Counts(const CountFilter& filter) override;
    std::vector<AppSummary> Apps() override;
    std::vector<DayActivity> Daily(const DayRange& range) override;
    std::vector<ActiveDay> Active(const DayRange& range) override;
    SessionFigures Sessions(const DayRange& range, const std::vector<int64_t>& edgesSeconds) override;
    std::vector<LevelFigures> Funnel(const DayRange& range) override;
    std::vector<LevelPlayers> LastLevels(const DayRange& range) override;
    std::vector<Cohort> Retention(const DayRange& range) override;
    AdFigures Ads(const DayRange& range) override;
    std::vector<GroupFigures> AbTests(const DayRange& range) override;
    std::vector<StoredRecord> LastRecords(const DayRange& range, int limit) override;
    QuarantineFigures Quarantine(int limit) override;
    std::vector<QuarantineReason> Quarantined(const DayRange& range) override;

    const std::string& path() const { return path_; }
    // Why writes have stopped until a restart (deleted, replaced, malformed, an I/O error); empty while they go on.
    std::string Stopped() const;

private:
    class Reader;
    class Lease;
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileId&) const = default;
    };
    SqliteStore(std::string path, SqliteOptions options);
    bool Check(std::string& error, bool& damaged);
    bool Prepare(std::string& error);
    bool WriteBatch(const Batch& batch, int64_t& added);
    bool StoreNewRecord(const Record& r, int64_t receivedMs);
    bool Quarantine(const QuarantinedRecord& q, int64_t receivedMs);
    bool Step(sqlite3_stmt* s);
    bool StillTheOpenFile();
    // One line for the log and every later write's answer: writes stop here until a restart.
    void Stop(const std::string& why);
    std::string Failure(const char* doing);
    void Checkpoints();
    std::unique_ptr<Reader> TakeReader();
    void ReturnReader(std::unique_ptr<Reader> reader);

    std::string path_;
    SqliteOptions options_;
    sqlite3* db_ = nullptr;  // the writer's
    sqlite3_stmt* insertRecord_ = nullptr;
    sqlite3_stmt* insertText_ = nullptr;
    sqlite3_stmt* insertMember_ = nullptr;
    std::unique_ptr<SqliteRollups> rollups_;  // the dashboard's summaries, kept in the writer's transactions
    sqlite3_stmt* insertQuarantined_ = nullptr;
    std::vector<std::pair<std::string, FileId>> files_;  // the file and its log, as opened
    std::string error_;                                  // the last statement's failure
    bool full_ = false;                                  // the disk was full at the last write
    mutable std::mutex stoppedMutex_;
    std::string stopped_;
    std::atomic<bool> stopping_{false};
    // The checkpoint thread, woken by the writer when the log has grown.
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointDue_ = false;
    std::thread checkpointer_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> readers_;  // idle read connections
};

}  // namespace glowshot::collector
