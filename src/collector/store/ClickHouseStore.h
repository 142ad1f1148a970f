#pragma once
// The store at scale: an existing ClickHouse (18.16 and later) over its HTTP
// interface. One RowBinary insert per write; a ReplacingMergeTree keyed on
// the record's digest folds a resent record into the first in time, and the
// queries count records as distinct digests, so a copy not yet folded counts
// once without FINAL (which costs seconds over millions of rows). ClickHouse of that age has no
// query parameters: every outside value reaches a query through Quote, or
// as a number or date the collector formatted itself. On a cluster
// ("?cluster=NAME") the same table is replicated on every shard, and the
// inserts and queries go through a Distributed table over them.
#include <httplib.h>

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
    std::string cluster;   // empty: one server; else the remote_servers cluster the tables span

    // "clickhouse://[user@]host:port/db[?cluster=NAME]" or "clickhouses://…"; false with the reason.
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

    // A string literal: quotes, backslashes and control bytes escaped.
    static std::string Quote(std::string_view text);
    // The JSONEachRow line of one record (the writes send RowBinary rows: ClickHouseRows).
    static void AppendRow(std::string& out, const Record& r, int64_t receivedMs);

private:
    class Connection;
    explicit ClickHouseStore(ClickHouseEndpoint endpoint);
    // One statement; its answer's body, or StoreError.
    std::string Run(Connection& connection, const std::string& query, const std::string& body = {});
    // The answer's body, or StoreError.
    std::string Answer(httplib::Result& result);
    std::string Select(const std::string& query);
    // One insert of RowBinary rows on the writer's connection; StoreError when it fails.
    void Insert(const std::string& table, const std::string& columns, const std::string& rows);
    std::string Table() const { return table_; }
    // On a cluster: a replicated table on every shard and the Distributed table over them.
    void CreateOnCluster(Connection& connection, const std::string& database);
    // The queries' pieces (ClickHouseQueries.cpp).
    std::string QuarantineTable() const;
    std::string RangeFilter(const DayRange& range) const;
    std::string RecordFilter(const DayRange& range) const;
    std::string PlayerFilter(const DayRange& range) const;

    ClickHouseEndpoint endpoint_;
    std::string table_;                   // what inserts and queries name: db.records (Distributed on a cluster)
    GroupPolicy grouping_;
    std::unique_ptr<Connection> writer_;  // the batch writer's, kept open
    std::string rows_;                    // reused for each insert
};

}  // namespace glowshot::collector
