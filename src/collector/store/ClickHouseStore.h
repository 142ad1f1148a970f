#pragma once
// The store at scale: an existing ClickHouse (18.16 and later) over its HTTP
// interface. One JSONEachRow insert per write; a ReplacingMergeTree keyed on
// the record's digest folds a resent record into the first, and the queries
// whose counts must be exact read with FINAL. ClickHouse of that age has no
// query parameters: every outside value reaches a query through Quote, or
// as a number or date the collector formatted itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collector/store/RecordStore.h"

namespace glowshot::collector {

struct ClickHouseEndpoint {
    bool tls = false;
    std::string host;
    int port = 8123;
    std::string database;
    std::string user;      // empty: ClickHouse's default user
    std::string password;  // never logged
    std::string caFile;

    // "clickhouse://[user@]host:port/db" or "clickhouses://…"; false with the reason.
    static bool Parse(std::string_view url, ClickHouseEndpoint& out, std::string& error);
    std::string Describe() const;
};

class ClickHouseStore : public RecordStore {
public:
    // Reaches the server and makes the database and tables if they are missing. `grouping`: the
    // rows (or the wait) an insert gathers, since ClickHouse makes a part on disk per insert.
    static std::unique_ptr<ClickHouseStore> Open(const ClickHouseEndpoint& endpoint, GroupPolicy grouping,
                                                 std::string& error);
    ~ClickHouseStore() override;

    std::string Describe() const override { return endpoint_.Describe(); }
    std::vector<WriteOutcome> Write(const std::vector<const Batch*>& batches) override;
    GroupPolicy Grouping() const override { return grouping_; }

    TypeCounts Counts(const CountFilter& filter) override;
    std::vector<AppSummary> Apps() override;
    std::vector<DayActivity> Daily(const DayRange& range) override;
    LengthBuckets SessionLengths(const DayRange& range, const std::vector<int64_t>& edgesSeconds) override;
    std::vector<LevelFigures> Funnel(const DayRange& range) override;
    std::vector<LevelPlayers> LastLevels(const DayRange& range) override;
    std::vector<Cohort> Retention(const DayRange& range) override;
    AdFigures Ads(const DayRange& range) override;
    std::vector<GroupFigures> AbTests(const DayRange& range) override;
    std::vector<StoredRecord> LastRecords(const std::string& app, int limit) override;
    QuarantineFigures Quarantine(int limit) override;

    // A string literal: quotes, backslashes and control bytes escaped.
    static std::string Quote(std::string_view text);
    // The JSONEachRow line of one record.
    static void AppendRow(std::string& out, const Record& r, int64_t receivedMs);

private:
    class Connection;
    explicit ClickHouseStore(ClickHouseEndpoint endpoint);
    // One statement; its answer's body, or StoreError.
    std::string Run(Connection& connection, const std::string& query, const std::string& body = {});
    std::string Select(const std::string& query);
    std::string Table() const;
    std::string QuarantineTable() const;
    std::string RangeFilter(const DayRange& range) const;

    ClickHouseEndpoint endpoint_;
    GroupPolicy grouping_;
    std::unique_ptr<Connection> writer_;  // the batch writer's, kept open
    std::string rows_;                    // reused for each insert
};

}  // namespace glowshot::collector
