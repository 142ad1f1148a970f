// ClickHouseStore's summaries: tables filled by materialized views in the
// same INSERT as the records, so the dashboard reads thousands of rows
// instead of millions. They stay exact because the writer inserts only
// records the store does not hold yet (looked up by digest, on the sorting
// key, before each insert): a resent record reaches no view twice.
//
// ClickHouse writes the records first and then each view's table, one by
// one: a write that fails or is killed half-way can leave records whose
// sums are missing, and their resend is then dropped as already stored.
// So the days such a write touched are recounted from the records: by the
// writer before its next write, and at start for the last arrivals (a
// killed collector's last write). A sum gets the difference to the
// recount; the earliest-of summaries (installs, sessions, levels, groups)
// are fed the day's records again, which changes nothing they already hold.
//
// Sections: summaries · schema steps · only new records · recounting
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_set>

#include "collector/store/ClickHouseStore.h"
#include "collector/store/ClickHouseText.h"
#include "collector/store/Migrations.h"
#include "collector/wire/Days.h"

namespace glowshot::collector {

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- summaries ----

// One summary table and what feeds it from records (`{src}`, narrowed by `{and}`).
struct SummaryTable {
    const char* name;
    const char* columns;
    const char* engine;  // SummingMergeTree: sums; ReplacingMergeTree, AggregatingMergeTree: the earliest of something
    const char* layout;
    const char* feed;
    const char* key;   // sums only: the key columns
    const char* sums;  // sums only: the summed columns
};

// A row's earliness, for ReplacingMergeTree to keep the earliest row of a key when it merges (the
// queries still take argMin over rows not merged yet); times clamped far beyond any record's.
#define GLOWSHOT_EARLIEST "toUInt64(toInt64(4000000000000000000) - least(greatest(min(time), toInt64(-3999999999999999999)), " \
                          "toInt64(3999999999999999999))) AS ver"

// Players and sessions by a 64-bit hash of their id (sipHash64), which groups and joins far faster than
// the text; two of a million players share one with odds of about 1 in 30 million.
constexpr SummaryTable kSummaries[] = {
    // Records by day and everything a record-level filter or figure takes.
    {"type_days",
     "(app_id String, day Date, type String, version String, os String, ab_tests Array(String), ab_groups Array(Int64), "
     "ad String, success Int64, level UInt32, ring UInt8, records Int64)",
     "SummingMergeTree", "PARTITION BY toYYYYMM(day) ORDER BY (app_id, day, type, version, os, ab_tests, ab_groups, ad, success, level, ring)",
     "SELECT app_id, day, type, version, os, ab_tests, ab_groups, ad, success, level, ring, toInt64(count()) AS records "
     "FROM {src} WHERE 1{and} GROUP BY app_id, day, type, version, os, ab_tests, ab_groups, ad, success, level, ring",
     "app_id, day, type, version, os, ab_tests, ab_groups, ad, success, level, ring", "records"},
    // A player's day: what the per-player figures sum.
    {"player_days",
     "(app_id String, day Date, player UInt64, version String, os String, records Int64, sessions Int64, "
     "levels_cleared Int64, interstitials Int64, rewarded_completed Int64)",
     "SummingMergeTree", "PARTITION BY toYYYYMM(day) ORDER BY (app_id, day, player, version, os)",
     "SELECT app_id, day, sipHash64(udid) AS player, version, os, toInt64(count()) AS records, "
     "toInt64(countIf(type = 'session_start')) AS sessions, "
     "toInt64(countIf(type = 'level_success' AND ring = 3 AND level > 0)) AS levels_cleared, "
     "toInt64(countIf(type = 'ad_displayed' AND ad = 'INTERSTITIAL')) AS interstitials, "
     "toInt64(countIf(type = 'AdFinished' AND ad = 'Rewarded' AND success = 1)) AS rewarded_completed "
     "FROM {src} WHERE udid != ''{and} GROUP BY app_id, day, player, version, os",
     "app_id, day, player, version, os", "records, sessions, levels_cleared, interstitials, rewarded_completed"},
    // A player's earliest install: its day, version and os.
    {"installs",
     "(app_id String, player UInt64, first_time Int64, first_day Date, first_version String, first_os String, ver UInt64)",
     "ReplacingMergeTree(ver)", "ORDER BY (app_id, player)",
     "SELECT app_id, sipHash64(udid) AS player, min(time) AS first_time, argMin(day, time) AS first_day, "
     "argMin(version, time) AS first_version, argMin(os, time) AS first_os, " GLOWSHOT_EARLIEST " FROM {src} "
     "WHERE type = 'install' AND udid != ''{and} GROUP BY app_id, player",
     nullptr, nullptr},
    // A player's earliest start (kind 0) and clear (kind 1) of a level, with that record's cut.
    {"player_levels",
     "(app_id String, kind UInt8, level UInt32, player UInt64, first_time Int64, first_day Date, first_version String, "
     "first_os String, first_tests Array(String), first_groups Array(Int64), ver UInt64)",
     "ReplacingMergeTree(ver)", "ORDER BY (app_id, kind, level, player)",
     "SELECT app_id, toUInt8(type = 'level_success') AS kind, level, sipHash64(udid) AS player, min(time) AS first_time, "
     "argMin(day, time) AS first_day, argMin(version, time) AS first_version, argMin(os, time) AS first_os, "
     "argMin(ab_tests, time) AS first_tests, argMin(ab_groups, time) AS first_groups, " GLOWSHOT_EARLIEST " FROM {src} "
     "WHERE ((type = 'level_start' AND ring = 1) OR (type = 'level_success' AND ring = 3)) AND level > 0 AND udid != ''{and} "
     "GROUP BY app_id, kind, level, player",
     nullptr, nullptr},
    // A player's group in a test: that of their earliest record carrying it.
    {"player_groups", "(app_id String, test String, player UInt64, first_time Int64, grp Int64, ver UInt64)",
     "ReplacingMergeTree(ver)", "ORDER BY (app_id, test, player)",
     "SELECT app_id, test, sipHash64(udid) AS player, min(time) AS first_time, argMin(g, time) AS grp, " GLOWSHOT_EARLIEST
     " FROM {src} ARRAY JOIN ab_tests AS test, ab_groups AS g WHERE udid != ''{and} GROUP BY app_id, test, player",
     nullptr, nullptr},
    // A session: its first and last time, its earliest record's day, version and os, its player (0: none).
    {"sessions",
     "(app_id String, session UInt64, first_time AggregateFunction(min, Int64), last_time AggregateFunction(max, Int64), "
     "first_day AggregateFunction(argMin, Date, Int64), first_version AggregateFunction(argMin, String, Int64), "
     "first_os AggregateFunction(argMin, String, Int64), player AggregateFunction(max, UInt64))",
     "AggregatingMergeTree", "ORDER BY (app_id, session)",
     "SELECT app_id, sipHash64(sid) AS session, minState(time) AS first_time, maxState(time) AS last_time, "
     "argMinState(day, time) AS first_day, argMinState(version, time) AS first_version, argMinState(os, time) AS first_os, "
     "maxState(if(udid = '', toUInt64(0), sipHash64(udid))) AS player FROM {src} WHERE sid != ''{and} GROUP BY app_id, session",
     nullptr, nullptr},
};
#undef GLOWSHOT_EARLIEST

std::string Feed(const SummaryTable& s, const std::string& source, const std::string& narrowing) {
    std::string sql = s.feed;
    auto put = [&](const std::string& what, const std::string& with) {
        for (size_t at; (at = sql.find(what)) != std::string::npos;) sql.replace(at, what.size(), with);
    };
    put("{src}", source);
    put("{and}", narrowing.empty() ? "" : " AND " + narrowing);
    return sql;
}

// The records that meet the condition, each once (copies not yet folded are dropped), without their texts.
std::string DistinctRecords(const std::string& table, const std::string& condition) {
    return fmt::format("(SELECT rid_high, rid_low, time, day, type, sid, app_id, version, os, udid, level, ring, ad, success, "
                       "ab_tests, ab_groups FROM {} WHERE {} LIMIT 1 BY rid_high, rid_low)",
                       table, condition);
}

std::string DaysOf(const std::string& app, const std::vector<int64_t>& days) {
    std::string list;
    for (const int64_t d : days) list += fmt::format("{}toDate('{}')", list.empty() ? "" : ", ", DateText(d));
    return fmt::format("app_id = {} AND day IN ({})", ClickHouseStore::Quote(app), list);
}

}  // namespace

// ---- schema steps ----

void ClickHouseStore::RunOnCluster(Connection& connection, const std::string& statement) {
    // Each server's line: host, port, status, error, hosts left, hosts active. The statement
    // waits for every server (distributed_ddl_task_timeout, 180 s by default).
    EachLine(Run(connection, statement), [&](std::string_view line) {
        if (Field(line, 2) != "0") {
            throw StoreError(
                fmt::format("{}: on {}:{}: {}", endpoint_.Describe(), Field(line, 0), Field(line, 1), Field(line, 3)));
        }
    });
}

int ClickHouseStore::SchemaVersion(Connection& connection) {
    const std::string db = endpoint_.database;
    if (Run(connection, fmt::format("SELECT count() FROM system.tables WHERE database = {} AND name = 'schema_version' FORMAT TSV",
                                    Quote(db))) == "0\n") {
        return 1;  // the records alone, as collectors before the summaries left them
    }
    return std::max(1, std::atoi(Run(connection, fmt::format("SELECT max(version) FROM {}.schema_version FORMAT TSV", db)).c_str()));
}

// A table of the store: on a cluster, a replicated table on every shard and the Distributed table over them.
void ClickHouseStore::CreateTable(Connection& connection, const std::string& name, const std::string& columns,
                                  const std::string& engine, const std::string& layout) {
    const std::string& db = endpoint_.database;
    if (endpoint_.cluster.empty()) {
        Run(connection, fmt::format("CREATE TABLE IF NOT EXISTS {}.{} {} ENGINE = {}{} {}", db, name, columns, engine,
                                    engine.find('(') == std::string::npos ? "()" : "", layout));
        return;
    }
    // "Engine(args)" becomes "ReplicatedEngine('/path', '{replica}', args)".
    const size_t open = engine.find('(');
    const std::string args = open == std::string::npos ? "" : ", " + engine.substr(open + 1, engine.size() - open - 2);
    RunOnCluster(connection, fmt::format("CREATE TABLE IF NOT EXISTS {0}.{1}_local ON CLUSTER {2} {3} ENGINE = "
                                         "Replicated{4}('/clickhouse/tables/{{shard}}/{0}/{1}', '{{replica}}'{5}) {6}",
                                         db, name, endpoint_.cluster, columns, engine.substr(0, open), args, layout));
    // Every figure sums or merges over all shards: any shard may hold a row.
    RunOnCluster(connection, fmt::format("CREATE TABLE IF NOT EXISTS {0}.{1} ON CLUSTER {2} AS {0}.{1}_local "
                                         "ENGINE = Distributed({2}, {0}, {1}_local, rand())",
                                         db, name, endpoint_.cluster));
}

void ClickHouseStore::DropTable(Connection& connection, const std::string& name) {
    const std::string& db = endpoint_.database;
    if (endpoint_.cluster.empty()) {
        Run(connection, fmt::format("DROP TABLE IF EXISTS {}.{}", db, name));
        return;
    }
    for (const std::string& table : {name, name + "_local"}) {
        RunOnCluster(connection, fmt::format("DROP TABLE IF EXISTS {}.{} ON CLUSTER {}", db, table, endpoint_.cluster));
    }
}

namespace {

void LogProgress(const std::string& text) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z glowshot-collector: {}\n", now, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// 2: the summaries and their views, filled from the records stored so far. A store killed in the
// middle of it is left at 1 and takes the step again from empty summaries.
void ClickHouseStore::AddSummaries(Connection& connection) {
    const std::string& db = endpoint_.database;
    const bool cluster = !endpoint_.cluster.empty();
    const std::string on = cluster ? " ON CLUSTER " + endpoint_.cluster : "";
    for (const SummaryTable& s : kSummaries) {
        if (cluster) {
            RunOnCluster(connection, fmt::format("DROP TABLE IF EXISTS {}.{}_view{}", db, s.name, on));
        } else {
            Run(connection, fmt::format("DROP TABLE IF EXISTS {}.{}_view", db, s.name));
        }
        DropTable(connection, s.name);
        CreateTable(connection, s.name, s.columns, s.engine, s.layout);
    }
    // The views before the fill: nothing writes while the store opens.
    const std::string records = cluster ? db + ".records_local" : db + ".records";
    for (const SummaryTable& s : kSummaries) {
        const std::string view = fmt::format("CREATE MATERIALIZED VIEW IF NOT EXISTS {0}.{1}_view{2} TO {0}.{1}{3} AS {4}", db,
                                             s.name, on, cluster ? "_local" : "", Feed(s, records, ""));
        if (cluster) RunOnCluster(connection, view);
        else Run(connection, view);
    }
    // The days stored, filled a few at a time with the progress said.
    std::vector<std::tuple<std::string, int64_t, int64_t>> days;  // app, day, rows
    int64_t total = 0;
    EachLine(Run(connection, fmt::format("SELECT app_id, toUInt16(day), count() FROM {} GROUP BY app_id, day "
                                         "ORDER BY app_id, day FORMAT TSV",
                                         Table())),
             [&](std::string_view line) {
                 days.emplace_back(std::string(Field(line, 0)), std::atoll(std::string(Field(line, 1)).c_str()),
                                   std::atoll(std::string(Field(line, 2)).c_str()));
                 total += std::get<2>(days.back());
             });
    if (total == 0) return;
    LogProgress(fmt::format("updating {} to schema 2: summaries of about {} records", endpoint_.Describe(), total));
    const auto start = Clock::now();
    auto said = start;
    int64_t done = 0;
    for (size_t i = 0; i < days.size();) {
        // Up to about two million rows at once: a day's digests are held in memory to drop copies.
        const std::string& app = std::get<0>(days[i]);
        std::vector<int64_t> some;
        int64_t rows = 0;
        for (; i < days.size() && std::get<0>(days[i]) == app && (some.empty() || rows + std::get<2>(days[i]) <= 2000000); ++i) {
            some.push_back(std::get<1>(days[i]));
            rows += std::get<2>(days[i]);
        }
        Refeed(connection, app, some, false);
        done += rows;
        if (Clock::now() - said > std::chrono::seconds(5)) {
            said = Clock::now();
            LogProgress(fmt::format("updating to schema 2: {} of about {} records ({:.0f} %), {:.0f} s", done, total,
                                    100.0 * static_cast<double>(done) / static_cast<double>(total), Since(start)));
        }
    }
    LogProgress(fmt::format("updated to schema 2: {} records summed in {:.0f} s", done, Since(start)));
}

bool ClickHouseStore::Migrate(Connection& connection) {
    const int version = SchemaVersion(connection);
    if (version >= kClickHouseSchemaVersion) return false;
    CreateTable(connection, "schema_version", "(version UInt32, applied DateTime)", "MergeTree", "ORDER BY version");
    if (version < 2) AddSummaries(connection);
    Run(connection, fmt::format("INSERT INTO {}.schema_version VALUES ({}, now())", endpoint_.database, kClickHouseSchemaVersion));
    return true;
}

// ---- only new records ----

// The records of the group the store holds already: looked up on the records' sorting key, sent
// as a table beside the query (a literal list of thousands of keys costs more to parse than to find).
std::unordered_set<RecordId, RecordIdHash> ClickHouseStore::StoredAlready(const std::vector<const Record*>& records) {
    std::string keys;
    for (const Record* r : records) {
        if ((held_ && !held_->MayHold(r->id)) || recent_.Holds(r->id)) continue;
        keys += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", TabEscaped(r->appId), TabEscaped(r->type), DateText(DateDay(r->day)),
                            TabEscaped(r->sid), r->id.high, r->id.low);
    }
    if (keys.empty()) return {};  // none the store may hold
    const std::string answer = SelectBeside(
        *writer_,
        fmt::format("SELECT rid_high, rid_low FROM {} WHERE (app_id, type, day, sid, rid_high, rid_low) IN group_keys FORMAT TSV",
                    Table()),
        "group_keys", "app_id String, type String, day Date, sid String, rid_high UInt64, rid_low UInt64", keys);
    std::unordered_set<RecordId, RecordIdHash> stored;
    EachLine(answer, [&](std::string_view line) {
        stored.insert({std::strtoull(std::string(Field(line, 0)).c_str(), nullptr, 10),
                       std::strtoull(std::string(Field(line, 1)).c_str(), nullptr, 10)});
    });
    return stored;
}

// Streams the digests stored as RowBinary (two little-endian UInt64 a row), the progress said on a big store.
void ClickHouseStore::FillHeld(Connection& connection) {
    const std::string& db = endpoint_.database;
    const uint64_t expected =
        std::strtoull(Run(connection, fmt::format("SELECT count() FROM {}.records FORMAT TSV", db)).c_str(), nullptr, 10);
    // Room for twice the store and a million more before the filter grows.
    auto held = std::make_unique<DigestFilter>(std::max<uint64_t>(1u << 20, 2 * expected));
    if (expected > 0) {
        const bool big = expected > 1000000;
        if (big) LogProgress(fmt::format("reading the digests of {} records stored in {}", expected, endpoint_.Describe()));
        const auto start = Clock::now();
        auto said = start;
        unsigned char pending[16];
        size_t have = 0;
        const std::string query = fmt::format("SELECT rid_high, rid_low FROM {}.records FORMAT RowBinary", db);
        httplib::Result result = Stream(connection, query, [&](const char* data, size_t length) {
            for (size_t i = 0; i < length; ++i) {
                pending[have++] = static_cast<unsigned char>(data[i]);
                if (have < 16) continue;
                have = 0;
                RecordId id;
                for (int b = 7; b >= 0; --b) id.high = id.high << 8 | pending[b];
                for (int b = 15; b >= 8; --b) id.low = id.low << 8 | pending[b];
                held->Add(id);
            }
            if (big && Clock::now() - said > std::chrono::seconds(5)) {
                said = Clock::now();
                LogProgress(fmt::format("read {} of {} digests, {:.0f} s", held->Count(), expected, Since(start)));
            }
            return true;
        });
        if (!result) throw StoreError(fmt::format("{}: {}", endpoint_.Describe(), httplib::to_string(result.error())));
        // An error part-way comes after the rows, in the same answer: the count tells.
        if (result->status != 200 || have != 0 || held->Count() != expected) {
            throw StoreError(fmt::format("{}: reading the stored digests gave {} of {} (status {})", endpoint_.Describe(),
                                         held->Count(), expected, result->status));
        }
        if (big) LogProgress(fmt::format("read {} digests in {:.0f} s ({} MiB)", expected, Since(start), held->Bytes() >> 20));
    }
    held_ = std::move(held);
}

// ---- recounting ----

// Feeds the summaries the days' records again: the sums get their difference to the records
// (`recount`) or, filling empty summaries, the records' sums; the earliest-of states get the records.
void ClickHouseStore::Refeed(Connection& connection, const std::string& app, const std::vector<int64_t>& days, bool recount) {
    const std::string& db = endpoint_.database;
    const std::string where = DaysOf(app, days);
    const std::string source = DistinctRecords(Table(), where);
    for (const SummaryTable& s : kSummaries) {
        std::string select = Feed(s, source, "");
        if (recount && s.key) {
            std::string negated, outer, nonzero;
            size_t start = 0;
            const std::string sums = s.sums;
            while (start < sums.size()) {
                size_t end = std::min(sums.find(", ", start), sums.size());
                const std::string c = sums.substr(start, end - start);
                negated += fmt::format(", -sum({0}) AS {0}", c);
                outer += fmt::format(", sum({0}) AS {0}", c);
                nonzero += fmt::format("{}{} != 0", nonzero.empty() ? "" : " OR ", c);
                start = end + 2;
            }
            select = fmt::format("SELECT * FROM (SELECT {0}{1} FROM ({2} UNION ALL SELECT {0}{3} FROM {4}.{5} WHERE {6} "
                                 "GROUP BY {0}) GROUP BY {0}) WHERE {7}",
                                 s.key, outer, select, negated, db, s.name, where, nonzero);
        }
        Run(connection, fmt::format("INSERT INTO {}.{} {}", db, s.name, select));
    }
}

void ClickHouseStore::Recount(Connection& connection, const std::set<std::pair<std::string, int64_t>>& days) {
    std::map<std::string, std::vector<int64_t>> byApp;
    for (const auto& [app, day] : days) byApp[app].push_back(day);
    for (const auto& [app, list] : byApp) Refeed(connection, app, list, true);
}

// At start: the days of the last arrivals (a killed collector's last write is among them) whose sums
// disagree with their records' count are recounted.
void ClickHouseStore::RecountLastArrivals(Connection& connection) {
    const auto start = Clock::now();
    using Day = std::pair<std::string, int64_t>;
    std::map<Day, std::array<int64_t, 4>> counts;  // records, with a player; type_days', player_days' sums
    EachLine(Run(connection, fmt::format("SELECT app_id, toUInt16(day), count(), countIf(udid != '') FROM {0} WHERE (app_id, day) IN "
                                         "(SELECT DISTINCT app_id, day FROM (SELECT app_id, day FROM {0} ORDER BY received DESC "
                                         "LIMIT {1})) GROUP BY app_id, day FORMAT TSV",
                                         Table(), kLastArrivals)),
             [&](std::string_view line) {
                 auto& c = counts[{std::string(Field(line, 0)), std::atoll(std::string(Field(line, 1)).c_str())}];
                 c[0] = std::atoll(std::string(Field(line, 2)).c_str());
                 c[1] = std::atoll(std::string(Field(line, 3)).c_str());
             });
    if (counts.empty()) return;
    std::string days;
    for (const auto& [day, c] : counts) {
        days += fmt::format("{}({}, toDate('{}'))", days.empty() ? "" : ", ", Quote(day.first), DateText(day.second));
    }
    for (const auto& [table, column] : {std::pair{"type_days", 2}, std::pair{"player_days", 3}}) {
        EachLine(Run(connection, fmt::format("SELECT app_id, toUInt16(day), sum(records) FROM {} WHERE (app_id, day) IN ({}) "
                                             "GROUP BY app_id, day FORMAT TSV",
                                             Summary(table), days)),
                 [&, column = column](std::string_view line) {
                     auto it = counts.find({std::string(Field(line, 0)), std::atoll(std::string(Field(line, 1)).c_str())});
                     if (it != counts.end()) it->second[static_cast<size_t>(column)] = std::atoll(std::string(Field(line, 2)).c_str());
                 });
    }
    std::set<Day> differing;
    for (const auto& [day, c] : counts) {
        if (c[0] != c[2] || c[1] != c[3]) differing.insert(day);
    }
    if (differing.empty()) return;
    Recount(connection, differing);
    LogProgress(fmt::format("summaries of {} days with the last arrivals recounted from their records in {:.1f} s",
                            differing.size(), Since(start)));
}

}  // namespace glowshot::collector
