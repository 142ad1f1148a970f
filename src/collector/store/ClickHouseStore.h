#pragma once
// The store at scale: an existing ClickHouse (18.16 and later) over its HTTP
// interface. One RowBinary insert per write, of the records the store does
// not hold yet; a ReplacingMergeTree keyed on the record's digest folds any
// copy that still gets in. The dashboard reads summaries that views fill in
// the same insert (ClickHouseSummaries.cpp). ClickHouse of that age has no
// query parameters: every outside value reaches a query through Quote, or
// as a number or date the collector formatted itself. On a cluster
// ("?cluster=NAME") the same table is replicated on every shard, and the
// inserts and queries go through a Distributed table over them.
#include <httplib.h>

#include <future>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <string_view>
#include <vector>

#include "collector/store/DigestFilter.h"
#include "collector/store/RecentDigests.h"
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

// The summaries' schema this collector writes: 1 the records alone; 2 the dashboard's summaries.
constexpr int kClickHouseSchemaVersion = 2;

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
    // A query that reads `name`, a table of the TSV rows sent with it (`structure`: its columns).
    std::string SelectBeside(Connection& connection, const std::string& query, const std::string& name,
                             const std::string& structure, const std::string& tsv);
    void ClusterReplicas(httplib::Params& params) const;
    // A query's answer handed to `receiver` as it comes; the caller checks the result.
    httplib::Result Stream(Connection& connection, const std::string& query, httplib::ContentReceiver receiver);
    // The answer's body, or StoreError.
    std::string Answer(httplib::Result& result);
    std::string Select(const std::string& query, const char* format = "JSONEachRow");
    std::future<std::string> SelectSoon(std::string query);
    // One insert of RowBinary rows on the writer's connection; StoreError when it fails.
    void Insert(const std::string& table, const std::string& columns, const std::string& rows);
    std::string Table() const { return table_; }
    // On a cluster: a replicated table on every shard and the Distributed table over them.
    void CreateOnCluster(Connection& connection, const std::string& database);
    // A statement ON CLUSTER: StoreError naming the first server that failed it.
    void RunOnCluster(Connection& connection, const std::string& statement);

    // The summaries (ClickHouseSummaries.cpp). Migrate: true when it took a step.
    bool Migrate(Connection& connection);
    int SchemaVersion(Connection& connection);
    void CreateTable(Connection& connection, const std::string& name, const std::string& columns, const std::string& engine,
                     const std::string& layout);
    void DropTable(Connection& connection, const std::string& name);
    void AddSummaries(Connection& connection);
    std::unordered_set<const Record*> LeftOut(const std::vector<const Batch*>& batches,
                                              std::set<std::pair<std::string, int64_t>>& recheck);
    std::unordered_set<RecordId, RecordIdHash> StoredAlready(const std::vector<const Record*>& records);
    // One server: the digests stored so far, read at start, so the look-up asks only about those it may hold.
    void FillHeld(Connection& connection);
    void Refeed(Connection& connection, const std::string& app, const std::vector<int64_t>& days, bool recount);
    void Recount(Connection& connection, const std::set<std::pair<std::string, int64_t>>& days);
    void RecountLastArrivals(Connection& connection);
    // At start, the days of this many of the last records to arrive are checked: more than a write holds.
    static constexpr int64_t kLastArrivals = 1000000;

    // The queries' pieces (ClickHouseQueries.cpp).
    std::string QuarantineTable() const;
    std::string RangeFilter(const DayRange& range) const;
    std::string RecordFilter(const DayRange& range) const;
    std::string PlayerFilter(const DayRange& range) const;
    std::string GroupPlayers(const DayRange& range, const std::string& column = "player") const;
    std::string Summary(const char* name) const;
    std::string SessionRows(const DayRange& range) const;
    std::string InstalledPlayers(const DayRange& range) const;
    std::string CohortQuery(const DayRange& range, const std::string& groups, const std::string& where) const;

    ClickHouseEndpoint endpoint_;
    std::string table_;                   // what inserts and queries name: db.records (Distributed on a cluster)
    GroupPolicy grouping_;
    std::unique_ptr<Connection> writer_;  // the batch writer's, kept open
    std::string rows_;                    // reused for each insert
    std::set<std::pair<std::string, int64_t>> recountDue_;  // app, day: a failed write's, recounted before the next
    // The digests this collector stored or tried to: on one server it is their only writer, so a digest
    // not in it is not stored. Null on a cluster, where other collectors write too.
    std::unique_ptr<DigestFilter> held_;
    RecentDigests recent_;  // the last inserts' records, stored for certain: their resend needs no look-up
};

}  // namespace glowshot::collector
