#include "collector/store/ClickHouseStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "analytics/RecordWriter.h"
#include "collector/wire/Days.h"

// Sections: address · connection · opening · writing · queries
namespace glowshot::collector {

namespace {

using Zentrofa::Analytics::RecordWriter;

// ---- address ----

bool IsIdentifier(std::string_view s) {
    if (s.empty() || s.size() > 64 || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool IsHostName(std::string_view s) {
    return !s.empty() && s.size() <= 253 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

bool IsLoopback(std::string_view host) {
    return host == "localhost" || host.substr(0, 4) == "127.";
}

// Days a ClickHouse Date holds: 1970-01-01 to 2106-02-07.
int64_t DateDay(int64_t day) { return std::clamp<int64_t>(day, 0, 49709); }

std::string DateLiteral(int64_t day) { return fmt::format("toDate('{}')", DateText(DateDay(day))); }

}  // namespace

bool ClickHouseEndpoint::Parse(std::string_view url, ClickHouseEndpoint& out, std::string& error) {
    ClickHouseEndpoint e;
    std::string_view rest;
    if (url.substr(0, 13) == "clickhouse://") {
        rest = url.substr(13);
    } else if (url.substr(0, 14) == "clickhouses://") {
        rest = url.substr(14);
        e.tls = true;
        e.port = 8443;
    } else {
        error = "must start with clickhouse:// or clickhouses://";
        return false;
    }
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        error = "names no database (clickhouse://host:port/db)";
        return false;
    }
    std::string_view authority = rest.substr(0, slash);
    const std::string_view database = rest.substr(slash + 1);
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
        e.user = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
        const bool plain = std::all_of(e.user.begin(), e.user.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
        });
        if (e.user.empty() || !plain) {
            error = "has a user name with other than letters, digits, '_', '.' and '-' (the password goes in a file)";
            return false;
        }
    }
    const size_t colon = authority.rfind(':');
    e.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), e.port);
        if (ec != std::errc() || end != port.data() + port.size() || e.port < 1 || e.port > 65535) {
            error = "has a bad port";
            return false;
        }
    }
    if (!IsHostName(e.host)) {
        error = "has a bad host name";
        return false;
    }
    if (!IsIdentifier(database)) {
        error = "names a database that is not a plain identifier";
        return false;
    }
    if (!e.tls && !IsLoopback(e.host)) {
        error = "is plain http to another machine: use clickhouses:// (TLS) there";
        return false;
    }
    e.database = std::string(database);
    out = std::move(e);
    return true;
}

std::string ClickHouseEndpoint::Describe() const {
    return fmt::format("clickhouse {}://{}:{}/{}", tls ? "https" : "http", host, port, database);
}

// ---- connection ----

class ClickHouseStore::Connection {
public:
    explicit Connection(const ClickHouseEndpoint& e)
        : client_(fmt::format("{}://{}:{}", e.tls ? "https" : "http", e.host, e.port)) {
        client_.set_connection_timeout(5);
        client_.set_read_timeout(300);  // a dashboard query over many millions of rows
        client_.set_write_timeout(60);
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);  // the query and its body go in two writes: no waiting for a delayed ack
        if (e.tls) {
            client_.enable_server_certificate_verification(true);
            if (!e.caFile.empty()) client_.set_ca_cert_path(e.caFile.c_str());
        }
        if (!e.user.empty()) client_.set_basic_auth(e.user.c_str(), e.password.c_str());
    }
    httplib::Client& client() { return client_; }

private:
    httplib::Client client_;
};

std::string ClickHouseStore::Quote(std::string_view text) {
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\'' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02X}", c);
        } else {
            out += ch;
        }
    }
    return out + '\'';
}

std::string ClickHouseStore::Run(Connection& connection, const std::string& query, const std::string& body) {
    httplib::Params params{{"database", endpoint_.database}, {"output_format_json_quote_64bit_integers", "0"}};
    httplib::Result result = [&] {
        if (body.empty()) {
            return connection.client().Post(httplib::append_query_params("/", params), query, "text/plain");
        }
        params.emplace("query", query);
        // Into a Distributed table (a cluster's), answered only once the shards hold the rows.
        params.emplace("insert_distributed_sync", "1");
        return connection.client().Post(httplib::append_query_params("/", params), body, "application/json");
    }();
    if (!result) throw StoreError(fmt::format("{}: {}", endpoint_.Describe(), httplib::to_string(result.error())));
    if (result->status != 200) {
        std::string reason = result->body.substr(0, result->body.find('\n'));
        if (reason.size() > 300) reason = reason.substr(0, 300) + "…";
        throw StoreError(fmt::format("{} answered {}: {}", endpoint_.Describe(), result->status, reason));
    }
    return std::move(result->body);
}

std::string ClickHouseStore::Select(const std::string& query) {
    Connection connection(endpoint_);  // one per query: queries run on many threads at once
    return Run(connection, query + " FORMAT JSONEachRow");
}

// ---- opening ----

ClickHouseStore::ClickHouseStore(ClickHouseEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
ClickHouseStore::~ClickHouseStore() = default;

std::string ClickHouseStore::Table() const { return endpoint_.database + ".records"; }
std::string ClickHouseStore::QuarantineTable() const { return endpoint_.database + ".quarantine"; }

std::unique_ptr<ClickHouseStore> ClickHouseStore::Open(const ClickHouseEndpoint& endpoint, GroupPolicy grouping,
                                                       std::string& error) {
    std::unique_ptr<ClickHouseStore> store(new ClickHouseStore(endpoint));
    store->grouping_ = grouping;
    store->writer_ = std::make_unique<Connection>(endpoint);
    try {
        // The database may not exist yet: these two run in "default".
        ClickHouseEndpoint bare = endpoint;
        bare.database = "default";
        ClickHouseStore setup(bare);
        Connection connection(bare);
        setup.Run(connection, "CREATE DATABASE IF NOT EXISTS " + endpoint.database);
        // Sorted, and so folded, on the record's digest behind the columns the queries filter on;
        // those columns come from the text, so equal texts still have equal keys.
        setup.Run(connection, "CREATE TABLE IF NOT EXISTS " + store->Table() + R"SQL( (
  rid_high UInt64, rid_low UInt64,
  received UInt64,
  time Int64, day Date,
  type String, sid String, app_id String, version String, os String, os_version Int64,
  udid String, level_id String, level UInt32, ring UInt8,
  ad String, success Int64,
  ab_tests Array(String), ab_groups Array(Int64),
  text String
) ENGINE = ReplacingMergeTree()
PARTITION BY toYYYYMM(day)
ORDER BY (app_id, type, day, sid, rid_high, rid_low))SQL");
        // Records that failed a check, kept whole with the reason; a resent one folds into the first.
        setup.Run(connection, "CREATE TABLE IF NOT EXISTS " + store->QuarantineTable() + R"SQL( (
  qid_high UInt64, qid_low UInt64,
  received UInt64,
  reason String,
  text String
) ENGINE = ReplacingMergeTree()
ORDER BY (qid_high, qid_low))SQL");
    } catch (const StoreError& e) {
        error = e.what();
        return nullptr;
    }
    return store;
}

// ---- writing ----

void ClickHouseStore::AppendRow(std::string& out, const Record& r, int64_t receivedMs) {
    auto str = [&](const char* key, std::string_view value) {
        out += ",\"";
        out += key;
        out += "\":";
        RecordWriter::AppendString(out, value);
    };
    out += fmt::format("{{\"rid_high\":{},\"rid_low\":{},\"received\":{},\"time\":{},\"day\":\"{}\"", r.id.high,
                       r.id.low, receivedMs, r.time, DateText(DateDay(r.day)));
    str("type", r.type);
    str("sid", r.sid);
    str("app_id", r.appId);
    str("version", r.version);
    str("os", r.os);
    str("udid", r.udid);
    str("level_id", r.levelId);
    str("ad", r.ad);
    // 0 is no level (levels start at 1), -1 no "Success".
    out += fmt::format(",\"os_version\":{},\"level\":{},\"ring\":{},\"success\":{},\"ab_tests\":[", r.osVersion.value_or(0),
                       r.level && *r.level <= 0xffffffffLL ? *r.level : 0, r.ring.value_or(0), r.success.value_or(-1));
    for (size_t i = 0; i < r.ab.size(); ++i) {
        if (i) out += ',';
        RecordWriter::AppendString(out, r.ab[i].first);
    }
    out += "],\"ab_groups\":[";
    for (size_t i = 0; i < r.ab.size(); ++i) out += fmt::format("{}{}", i ? "," : "", r.ab[i].second);
    out += ']';
    str("text", r.text);
    out += "}\n";
}

std::vector<WriteOutcome> ClickHouseStore::Write(const std::vector<const Batch*>& batches) {
    // One insert for every batch handed over: ClickHouse wants few large inserts, and an
    // insert of up to a million rows is one block, stored whole or not at all.
    rows_.clear();
    std::string quarantined;
    size_t records = 0;
    for (const Batch* b : batches) {
        for (const Record& r : b->records) AppendRow(rows_, r, b->receivedMs);
        for (const QuarantinedRecord& q : b->quarantined) {
            quarantined += fmt::format("{{\"qid_high\":{},\"qid_low\":{},\"received\":{},\"reason\":", q.id.high, q.id.low,
                                       b->receivedMs);
            RecordWriter::AppendString(quarantined, q.reason);
            quarantined += ",\"text\":";
            RecordWriter::AppendString(quarantined, q.text);
            quarantined += "}\n";
        }
        records += b->records.size();
    }
    std::vector<WriteOutcome> outcomes(batches.size());
    try {
        // Both inserts fold a resent row into the first, so a group answered 503 and sent again stores nothing twice.
        if (records > 0) Run(*writer_, "INSERT INTO " + Table() + " FORMAT JSONEachRow", rows_);
        if (!quarantined.empty()) Run(*writer_, "INSERT INTO " + QuarantineTable() + " FORMAT JSONEachRow", quarantined);
        for (WriteOutcome& o : outcomes) o = {true, -1, {}};
    } catch (const StoreError& e) {
        for (WriteOutcome& o : outcomes) o = {false, -1, e.what()};
    }
    if (rows_.capacity() > (64u << 20)) std::string().swap(rows_);
    return outcomes;
}

// ---- queries ----

namespace {

template <class F>
void EachRow(const std::string& answer, F&& f) {
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        if (end > start) f(nlohmann::json::parse(answer.begin() + static_cast<std::ptrdiff_t>(start),
                                                 answer.begin() + static_cast<std::ptrdiff_t>(end)));
        start = end + 1;
    }
}

int64_t Int(const nlohmann::json& row, const char* key) { return row.at(key).get<int64_t>(); }

constexpr const char* kFunnelCounts =
    "uniqExactIf(udid, type = 'level_start' AND ring = 1 AND udid != '') AS ps, "
    "uniqExactIf(udid, type = 'level_success' AND ring = 3 AND udid != '') AS pc, "
    "uniqExactIf(udid, type = 'level_failed' AND udid != '') AS pf, "
    "countIf(type = 'level_start' AND ring = 1) AS a, countIf(type = 'level_success' AND ring = 3) AS c, "
    "countIf(type = 'level_failed') AS f";
constexpr const char* kFunnelRows = "type IN ('level_start', 'level_success', 'level_failed') AND level > 0";

LevelFigures ReadLevel(const nlohmann::json& row) {
    return {Int(row, "level"), Int(row, "ps"), Int(row, "pc"), Int(row, "pf"), Int(row, "a"), Int(row, "c"), Int(row, "f")};
}

}  // namespace

std::string ClickHouseStore::RangeFilter(const DayRange& range) const {
    return fmt::format("app_id = {} AND day BETWEEN {} AND {}", Quote(range.app), DateLiteral(range.fromDay),
                       DateLiteral(range.toDay));
}

TypeCounts ClickHouseStore::Counts(const CountFilter& filter) {
    std::string where = "1";
    if (filter.sid) where += " AND sid = " + Quote(*filter.sid);
    if (filter.app) where += " AND app_id = " + Quote(*filter.app);
    TypeCounts counts;
    EachRow(Select(fmt::format("SELECT type, count() AS n FROM {} FINAL WHERE {} GROUP BY type", Table(), where)),
            [&](const nlohmann::json& row) { counts[row.at("type").get<std::string>()] = Int(row, "n"); });
    return counts;
}

std::vector<AppSummary> ClickHouseStore::Apps() {
    std::vector<AppSummary> apps;
    EachRow(Select(fmt::format("SELECT app_id, count() AS n, toUInt16(min(day)) AS first, toUInt16(max(day)) AS last "
                               "FROM {} FINAL GROUP BY app_id ORDER BY n DESC",
                               Table())),
            [&](const nlohmann::json& row) {
                apps.push_back({row.at("app_id").get<std::string>(), Int(row, "n"), Int(row, "first"), Int(row, "last")});
            });
    return apps;
}

std::vector<DayActivity> ClickHouseStore::Daily(const DayRange& range) {
    std::vector<DayActivity> days;
    EachRow(Select(fmt::format("SELECT toUInt16(day) AS d, countIf(type = 'install') AS i, uniqExact(sid) AS s, "
                               "uniqExactIf(udid, udid != '') AS p FROM {} FINAL WHERE {} GROUP BY day ORDER BY day",
                               Table(), RangeFilter(range))),
            [&](const nlohmann::json& row) { days.push_back({Int(row, "d"), Int(row, "i"), Int(row, "s"), Int(row, "p")}); });
    return days;
}

LengthBuckets ClickHouseStore::SessionLengths(const DayRange& range, const std::vector<int64_t>& edgesSeconds) {
    std::string bucket = "multiIf(";
    for (size_t i = 0; i < edgesSeconds.size(); ++i) bucket += fmt::format("len < {}, {}, ", edgesSeconds[i] * 1000, i);
    bucket += fmt::format("{})", edgesSeconds.size());
    LengthBuckets out{edgesSeconds, std::vector<int64_t>(edgesSeconds.size() + 1, 0)};
    // Duplicates change no session's first or last time: no FINAL needed.
    EachRow(Select(fmt::format("SELECT {} AS b, count() AS n FROM (SELECT max(time) - min(time) AS len FROM {} "
                               "WHERE {} GROUP BY sid) GROUP BY b",
                               bucket, Table(), RangeFilter(range))),
            [&](const nlohmann::json& row) { out.sessions.at(static_cast<size_t>(Int(row, "b"))) = Int(row, "n"); });
    return out;
}

std::vector<LevelFigures> ClickHouseStore::Funnel(const DayRange& range) {
    std::vector<LevelFigures> levels;
    EachRow(Select(fmt::format("SELECT level, {} FROM {} FINAL WHERE {} AND {} GROUP BY level ORDER BY level",
                               kFunnelCounts, Table(), RangeFilter(range), kFunnelRows)),
            [&](const nlohmann::json& row) { levels.push_back(ReadLevel(row)); });
    return levels;
}

std::vector<LevelPlayers> ClickHouseStore::LastLevels(const DayRange& range) {
    std::vector<LevelPlayers> out;
    EachRow(Select(fmt::format("SELECT last, count() AS n FROM (SELECT max(level) AS last FROM {} WHERE {} "
                               "AND type = 'level_start' AND udid != '' AND level > 0 GROUP BY udid) "
                               "GROUP BY last ORDER BY last",
                               Table(), RangeFilter(range))),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "last"), Int(row, "n")}); });
    return out;
}

std::vector<Cohort> ClickHouseStore::Retention(const DayRange& range) {
    std::vector<Cohort> out;
    // Per player: the first install's day and the days they started a session.
    EachRow(Select(fmt::format(
                "SELECT toUInt16(d) AS day, count() AS n, countIf(has(days, d + 1)) AS d1, countIf(has(days, d + 7)) AS d7 "
                "FROM (SELECT udid, minIf(day, type = 'install') AS d, groupUniqArrayIf(day, type = 'session_start') AS days "
                "FROM {} WHERE app_id = {} AND type IN ('install', 'session_start') AND udid != '' GROUP BY udid "
                "HAVING countIf(type = 'install') > 0) WHERE d BETWEEN {} AND {} GROUP BY d ORDER BY d",
                Table(), Quote(range.app), DateLiteral(range.fromDay), DateLiteral(range.toDay))),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "day"), Int(row, "n"), Int(row, "d1"), Int(row, "d7")}); });
    return out;
}

AdFigures ClickHouseStore::Ads(const DayRange& range) {
    AdFigures f;
    EachRow(Select(fmt::format(
                "SELECT countIf(type = 'ad_displayed' AND ad = 'INTERSTITIAL') AS i, "
                "countIf(type = 'ad_displayed' AND ad = 'REWARDED') AS r, countIf(type = 'AdFinished' AND ad = 'Rewarded') AS rf, "
                "countIf(type = 'AdFinished' AND ad = 'Rewarded' AND success = 1) AS rc, countIf(type = 'level_resumed') AS c, "
                "countIf(type = 'BannerClicked') AS b FROM {} FINAL WHERE {} "
                "AND type IN ('ad_displayed', 'AdFinished', 'level_resumed', 'BannerClicked')",
                Table(), RangeFilter(range))),
            [&](const nlohmann::json& row) {
                f = {Int(row, "i"), Int(row, "r"), Int(row, "rf"), Int(row, "rc"), Int(row, "c"), Int(row, "b")};
            });
    return f;
}

std::vector<GroupFigures> ClickHouseStore::AbTests(const DayRange& range) {
    std::vector<GroupFigures> groups;
    std::map<std::pair<std::string, int64_t>, size_t> index;
    EachRow(Select(fmt::format("SELECT test, grp, uniqExactIf(udid, udid != '') AS n FROM {} "
                               "ARRAY JOIN ab_tests AS test, ab_groups AS grp WHERE {} GROUP BY test, grp ORDER BY test, grp",
                               Table(), RangeFilter(range))),
            [&](const nlohmann::json& row) {
                const std::string test = row.at("test").get<std::string>();
                index[{test, Int(row, "grp")}] = groups.size();
                groups.push_back({test, Int(row, "grp"), Int(row, "n"), {}});
            });
    EachRow(Select(fmt::format("SELECT test, grp, level, {} FROM {} FINAL ARRAY JOIN ab_tests AS test, ab_groups AS grp "
                               "WHERE {} AND {} GROUP BY test, grp, level ORDER BY test, grp, level",
                               kFunnelCounts, Table(), RangeFilter(range), kFunnelRows)),
            [&](const nlohmann::json& row) {
                if (auto it = index.find({row.at("test").get<std::string>(), Int(row, "grp")}); it != index.end()) {
                    groups[it->second].funnel.push_back(ReadLevel(row));
                }
            });
    return groups;
}

std::vector<StoredRecord> ClickHouseStore::LastRecords(const std::string& app, int limit) {
    std::vector<StoredRecord> out;
    // A record sent twice shows once, at its latest arrival.
    EachRow(Select(fmt::format("SELECT received, text FROM {} {} ORDER BY received DESC LIMIT 1 BY rid_high, rid_low "
                               "LIMIT {}",
                               Table(), app.empty() ? std::string() : "WHERE app_id = " + Quote(app), limit)),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "received"), row.at("text").get<std::string>()}); });
    return out;
}

QuarantineFigures ClickHouseStore::Quarantine(int limit) {
    QuarantineFigures out;
    EachRow(Select(fmt::format("SELECT count() AS n FROM {} FINAL", QuarantineTable())),
            [&](const nlohmann::json& row) { out.records = Int(row, "n"); });
    EachRow(Select(fmt::format("SELECT received, reason, text FROM {} FINAL ORDER BY received DESC LIMIT {}",
                               QuarantineTable(), limit)),
            [&](const nlohmann::json& row) {
                out.last.push_back({Int(row, "received"), row.at("reason").get<std::string>(), row.at("text").get<std::string>()});
            });
    return out;
}

}  // namespace glowshot::collector
