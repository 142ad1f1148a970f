#pragma once
// The stores behind the collector: each takes batches whole (every record
// once, however often it is sent) and answers the dashboard's counts. The
// embedded SQLite store and the ClickHouse store implement it.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "collector/store/Figures.h"
#include "collector/wire/Record.h"

namespace glowshot::collector {

struct WriteOutcome {
    bool ok = false;
    int64_t added = -1;  // records new to the store; -1 where the store cannot tell
    std::string error;   // one line, when !ok
};

// How the batch writer groups batches into one store write: what arrived during the last write
// goes at once; an idle writer gathers for as long as its last write took, but stops at
// `minRecords` records and never waits longer than `maxWaitMs`.
//
// With `awaitAnswered`, the writer instead expects back the requests it has just answered (each
// client sends its next batch once answered): it holds the group until as many batches wait as
// were in flight at its last write (that group and what queued meanwhile), for no longer than
// that write took nor `maxWaitMs`. Two halves of the clients then share one commit instead of
// taking turns, and a lone client, whose last write held one batch, never waits.
struct GroupPolicy {
    size_t minRecords = 0;  // 0: write what has arrived at once (SQLite: one commit, one fsync)
    int64_t maxWaitMs = 0;
    bool awaitAnswered = false;
};

// Records kept aside because they failed a check, newest first, and how many there are.
struct QuarantineFigures {
    struct Entry {
        int64_t receivedMs = 0;
        std::string reason, text;
    };
    int64_t records = 0;
    std::vector<Entry> last;
};

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // For the log: "sqlite /path/records.sqlite", "clickhouse 127.0.0.1:8123/db".
    virtual std::string Describe() const = 0;
    // Durably stores the batches (their quarantined records too) in one write that is whole or
    // not at all: every outcome ok, or every one failed. Called from one thread at a time.
    virtual std::vector<WriteOutcome> Write(const std::vector<const Batch*>& batches) = 0;
    virtual GroupPolicy Grouping() const { return {}; }

    // Queries run on any thread. A failing query throws StoreError. Every figure of a range
    // follows its filters (version, os, A/B group).
    virtual TypeCounts Counts(const CountFilter& filter) = 0;
    virtual std::vector<AppSummary> Apps() = 0;
    virtual std::vector<DayActivity> Daily(const DayRange& range) = 0;
    virtual std::vector<ActiveDay> Active(const DayRange& range) = 0;
    virtual SessionFigures Sessions(const DayRange& range, const std::vector<int64_t>& edgesSeconds) = 0;
    virtual std::vector<LevelFigures> Funnel(const DayRange& range) = 0;
    // Players installed in the range, by the highest level they started.
    virtual std::vector<LevelPlayers> LastLevels(const DayRange& range) = 0;
    // Installs in the range; their later sessions may fall after it.
    virtual std::vector<Cohort> Retention(const DayRange& range) = 0;
    virtual AdFigures Ads(const DayRange& range) = 0;
    virtual std::vector<GroupFigures> AbTests(const DayRange& range) = 0;
    // Newest first, of the range's days (its filters aside); every app when `range.app` is empty.
    virtual std::vector<StoredRecord> LastRecords(const DayRange& range, int limit) = 0;
    // Records kept aside by the checks, by reason; none in a store that keeps none.
    virtual std::vector<QuarantineReason> Quarantined(const DayRange& /*range*/) { return {}; }
    // The latest records kept aside (newest first) and how many there are in all.
    virtual QuarantineFigures Quarantine(int limit) = 0;
};

// The session figures from the sessions' lengths (ms), the same for every store: the median and the
// 90th percentile by the nearest rank, and the buckets of the given edges.
SessionFigures SessionsOf(std::vector<int64_t> lengthsMs, int64_t playerDays, const std::vector<int64_t>& edgesSeconds);

// A test's group in the list, added when missing; the list in test and group order, cohorts by day.
// The range's days of active players, from each player's active days (player, day) in order, from 29 days
// before the range on.
std::vector<ActiveDay> ActiveOf(const DayRange& range, const std::vector<std::pair<uint64_t, int64_t>>& playerDays);
GroupFigures& GroupIn(std::vector<GroupFigures>& groups, const std::string& test, int64_t group);
void SortGroups(std::vector<GroupFigures>& groups);

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "sqlite" (the data folder's records.sqlite), "sqlite:PATH", or
// "clickhouse://[user@]host:port/db" (plain, loopback only) and
// "clickhouses://..." (TLS). Null with a one-line reason when it cannot open.
struct StoreSettings {
    std::string url = "sqlite";
    std::string dataDir;
    std::string passwordFile;  // ClickHouse: the user's password, read once
    std::string caFile;        // ClickHouse over TLS: extra trust
    bool checkStore = false;   // SQLite: check every page at start, however large the file
    size_t groupRows = 1000;   // ClickHouse: rows an idle writer gathers at most (a part per insert)...
    int64_t groupWaitMs = 100; // ...and ms it waits for them at most
};
// `damaged` (when given) says the store was found malformed: the program exits 2 on it.
std::unique_ptr<RecordStore> OpenStore(const StoreSettings& settings, std::string& error, bool* damaged = nullptr);

}  // namespace glowshot::collector
