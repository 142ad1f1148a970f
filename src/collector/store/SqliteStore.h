#pragma once
// The embedded store: one SQLite file in the collector's data folder (WAL,
// every commit synced). The common fields sit in columns of `records`, the
// whole texts beside them in `record_texts`, one row per A/B membership in
// `ab_members`; a unique index on the text's digest keeps each record once.
// One connection writes (the batch writer's thread); readers take their own.
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collector/store/RecordStore.h"

namespace glowshot::collector {

class SqliteRollups;

class SqliteStore : public RecordStore {
public:
    // Null, with the reason, when the file cannot be opened or made.
    static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error);
    ~SqliteStore() override;

    std::string Describe() const override { return "sqlite " + path_; }
    std::vector<WriteOutcome> Write(const std::vector<const Batch*>& batches) override;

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

    const std::string& path() const { return path_; }

private:
    class Reader;
    class Lease;
    explicit SqliteStore(std::string path);
    bool Prepare(std::string& error);
    bool WriteBatch(const Batch& batch, int64_t& added, std::string& error);
    std::unique_ptr<Reader> TakeReader();
    void ReturnReader(std::unique_ptr<Reader> reader);

    std::string path_;
    sqlite3* db_ = nullptr;  // the writer's
    sqlite3_stmt* insertRecord_ = nullptr;
    sqlite3_stmt* insertText_ = nullptr;
    sqlite3_stmt* insertMember_ = nullptr;
    std::unique_ptr<SqliteRollups> rollups_;  // the dashboard's summaries, kept in the writer's transactions
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> readers_;  // idle read connections
};

}  // namespace glowshot::collector
