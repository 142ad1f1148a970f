#include "collector/store/ClickHouseStore.h"
#include "collector/store/ClickHouseText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <unordered_set>

#include "analytics/RecordWriter.h"
#include "analytics/WireNames.h"
#include "collector/store/ClickHouseRows.h"
#include "collector/wire/Days.h"

// Sections: address · connection · opening · writing
namespace glowshot::collector {

namespace {

using Zentrofa::Analytics::RecordWriter;
namespace Wire = Zentrofa::Analytics::Wire;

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
    std::string_view database = rest.substr(slash + 1);
    if (const size_t question = database.find('?'); question != std::string_view::npos) {
        const std::string_view query = database.substr(question + 1);
        database = database.substr(0, question);
        if (query.substr(0, 8) != "cluster=" || !IsIdentifier(query.substr(8))) {
            error = "has a query other than ?cluster=NAME (a plain identifier)";
            return false;
        }
        e.cluster = std::string(query.substr(8));
    }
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
    return fmt::format("clickhouse {}://{}:{}/{}{}", tls ? "https" : "http", host, port, database,
                       cluster.empty() ? "" : " on cluster " + cluster);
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
    // Into a Distributed table (a cluster's, an insert's or a summary's recount), answered only once the shards hold the rows;
    // a hung shard fails the write after 30 s, it does not hold it.
    httplib::Params params{{"database", endpoint_.database}, {"output_format_json_quote_64bit_integers", "0"},
                           {"insert_distributed_sync", "1"}, {"insert_distributed_timeout", "30"}};
    ClusterReplicas(params);
    httplib::Result result = [&] {
        if (body.empty()) {
            // On a cluster the figures' IN and JOIN subqueries read a Distributed table too: run each once,
            // on the server that asks, rather than refuse them as double-distributed.
            params.emplace("distributed_product_mode", "global");
            return connection.client().Post(httplib::append_query_params("/", params), query, "text/plain");
        }
        params.emplace("query", query);
        return connection.client().Post(httplib::append_query_params("/", params), body, "application/json");
    }();
    return Answer(result);
}

std::string ClickHouseStore::SelectBeside(Connection& connection, const std::string& query, const std::string& name,
                                          const std::string& structure, const std::string& tsv) {
    httplib::Params params{{"database", endpoint_.database}, {"query", query}, {name + "_structure", structure},
                           {name + "_format", "TSV"}};
    ClusterReplicas(params);
    const httplib::MultipartFormDataItems table{{name, tsv, name + ".tsv", "text/tab-separated-values"}};
    httplib::Result result = connection.client().Post(httplib::append_query_params("/", params), table);
    return Answer(result);
}

httplib::Result ClickHouseStore::Stream(Connection& connection, const std::string& query, httplib::ContentReceiver receiver) {
    const httplib::Params params{{"database", endpoint_.database}, {"query", query}};
    return connection.client().Get(httplib::append_query_params("/", params), std::move(receiver));
}

// On a cluster every collector reads and writes each shard through the same replica, the first that is up (in the
// cluster's order): a record just stored through one collector is then found by the next one's look-up, which
// a replica still fetching the part would miss (the summaries would count its resend twice). And no block is
// dropped as a copy of an earlier one: two writes can sum to the same rows of a summary, each to be counted.
void ClickHouseStore::ClusterReplicas(httplib::Params& params) const {
    if (endpoint_.cluster.empty()) return;
    params.emplace("load_balancing", "in_order");
    params.emplace("prefer_localhost_replica", "0");
    params.emplace("insert_deduplicate", "0");
}

std::string ClickHouseStore::Answer(httplib::Result& result) {
    if (!result) throw StoreError(fmt::format("{}: {}", endpoint_.Describe(), httplib::to_string(result.error())));
    if (result->status != 200) {
        std::string reason = result->body.substr(0, result->body.find('\n'));
        if (reason.size() > 300) reason = reason.substr(0, 300) + "…";
        throw StoreError(fmt::format("{} answered {}: {}", endpoint_.Describe(), result->status, reason));
    }
    return std::move(result->body);
}

std::string ClickHouseStore::Select(const std::string& query, const char* format) {
    Connection connection(endpoint_);  // one per query: queries run on many threads at once
    return Run(connection, query + " FORMAT " + format);
}

// ---- opening ----

ClickHouseStore::ClickHouseStore(ClickHouseEndpoint endpoint)
    : endpoint_(std::move(endpoint)), table_(endpoint_.database + ".records") {}
ClickHouseStore::~ClickHouseStore() = default;

namespace {

// Sorted, and so folded, on the record's digest behind the columns the queries filter on;
// those columns come from the text, so equal texts still have equal keys.
constexpr const char* kColumns = R"SQL((
  rid_high UInt64, rid_low UInt64,
  received UInt64,
  time Int64, day Date,
  type String, sid String, app_id String, version String, os String, os_version Int64,
  udid String, level_id String, level UInt32, ring UInt8,
  ad String, success Int64,
  ab_tests Array(String), ab_groups Array(Int64),
  text String
))SQL";
constexpr const char* kLayout = "PARTITION BY toYYYYMM(day) ORDER BY (app_id, type, day, sid, rid_high, rid_low)";
// Records that failed a check, kept whole with the reason; a resent one folds into the first.
constexpr const char* kQuarantineColumns = "(qid_high UInt64, qid_low UInt64, received UInt64, reason String, text String)";

}  // namespace

std::string ClickHouseStore::QuarantineTable() const { return endpoint_.database + ".quarantine"; }

std::unique_ptr<ClickHouseStore> ClickHouseStore::Open(const ClickHouseEndpoint& endpoint, GroupPolicy grouping,
                                                       std::string& error) {
    std::unique_ptr<ClickHouseStore> store(new ClickHouseStore(endpoint));
    store->grouping_ = grouping;
    store->writer_ = std::make_unique<Connection>(endpoint);
    try {
        // The database may not exist yet: these run in "default".
        ClickHouseEndpoint bare = endpoint;
        bare.database = "default";
        ClickHouseStore setup(bare);
        Connection connection(bare);
        if (!endpoint.cluster.empty()) {
            setup.CreateOnCluster(connection, endpoint.database);
        } else {
            setup.Run(connection, "CREATE DATABASE IF NOT EXISTS " + endpoint.database);
            setup.Run(connection, fmt::format("CREATE TABLE IF NOT EXISTS {} {} ENGINE = ReplacingMergeTree() {}",
                                              store->Table(), kColumns, kLayout));
            setup.Run(connection, fmt::format("CREATE TABLE IF NOT EXISTS {} {} ENGINE = ReplacingMergeTree() "
                                              "ORDER BY (qid_high, qid_low)",
                                              store->QuarantineTable(), kQuarantineColumns));
        }
        // The summaries, made or brought up to date; a store that kept them is checked for a killed write's gap.
        Connection own(endpoint);
        if (!store->Migrate(own)) store->RecountLastArrivals(own);
        if (endpoint.cluster.empty()) store->FillHeld(own);
    } catch (const StoreError& e) {
        error = e.what();
        return nullptr;
    }
    return store;
}

void ClickHouseStore::CreateOnCluster(Connection& connection, const std::string& db) {
    const std::string& cluster = endpoint_.cluster;
    // Tables made before (by the studio, or another collector) are only checked: DDL on a
    // cluster waits for every server, and one down would hold this start for minutes.
    std::map<std::string, std::string> engines;
    EachLine(Run(connection, fmt::format("SELECT name, engine FROM system.tables WHERE database = {} AND name IN "
                                         "('records', 'records_local', 'quarantine', 'quarantine_local') FORMAT TSV",
                                         Quote(db))),
             [&](std::string_view line) { engines[std::string(Field(line, 0))] = std::string(Field(line, 1)); });
    if (engines.count("records") && engines.count("records_local") && engines.count("quarantine") &&
        engines.count("quarantine_local")) {
        if (engines["records"] != "Distributed" || engines["records_local"] != "ReplicatedReplacingMergeTree") {
            throw StoreError(fmt::format("{}: {}.records is {} and {}.records_local {}, not Distributed over "
                                         "ReplicatedReplacingMergeTree",
                                         endpoint_.Describe(), db, engines["records"], db, engines["records_local"]));
        }
        return;
    }
    if (Run(connection, fmt::format("SELECT count() FROM system.clusters WHERE cluster = {} FORMAT TSV", Quote(cluster))) ==
        "0\n") {
        throw StoreError(fmt::format("{}: the server knows no cluster {} (remote_servers)", endpoint_.Describe(), cluster));
    }
    auto onCluster = [&](const std::string& statement) { RunOnCluster(connection, statement); };
    onCluster(fmt::format("CREATE DATABASE IF NOT EXISTS {} ON CLUSTER {}", db, cluster));
    // One replicated table a shard ({shard} and {replica} are each server's macros), and over them the
    // Distributed table, sharded on the digest: every copy of a record lands on one shard and folds there.
    onCluster(fmt::format("CREATE TABLE IF NOT EXISTS {0}.records_local ON CLUSTER {1} {2} ENGINE = "
                          "ReplicatedReplacingMergeTree('/clickhouse/tables/{{shard}}/{0}/records', '{{replica}}') {3}",
                          db, cluster, kColumns, kLayout));
    onCluster(fmt::format("CREATE TABLE IF NOT EXISTS {0}.records ON CLUSTER {1} AS {0}.records_local "
                                         "ENGINE = Distributed({1}, {0}, records_local, rid_high)",
                                         db, cluster));
    // The quarantine the same way, sharded on its own digest.
    onCluster(fmt::format("CREATE TABLE IF NOT EXISTS {0}.quarantine_local ON CLUSTER {1} {2} ENGINE = "
                          "ReplicatedReplacingMergeTree('/clickhouse/tables/{{shard}}/{0}/quarantine', '{{replica}}') "
                          "ORDER BY (qid_high, qid_low)",
                          db, cluster, kQuarantineColumns));
    onCluster(fmt::format("CREATE TABLE IF NOT EXISTS {0}.quarantine ON CLUSTER {1} AS {0}.quarantine_local "
                          "ENGINE = Distributed({1}, {0}, quarantine_local, qid_high)",
                          db, cluster));
}

// ---- writing ----

void ClickHouseStore::AppendRow(std::string& out, const Record& r, int64_t receivedMs) {
    auto str = [&](std::string_view key, std::string_view value) {
        out += ",\"";
        out += key;
        out += "\":";
        RecordWriter::AppendString(out, value);
    };
    out += fmt::format("{{\"rid_high\":{},\"rid_low\":{},\"received\":{},\"time\":{},\"day\":\"{}\"", r.id.high,
                       r.id.low, receivedMs, r.time, DateText(DateDay(r.day)));
    str(Wire::kColumnType, r.type);
    str(Wire::kColumnSid, r.sid);
    str(Wire::kColumnAppId, r.appId);
    str(Wire::kColumnVersion, r.version);
    str(Wire::kColumnOs, r.os);
    str(Wire::kColumnUdid, r.udid);
    str(Wire::kColumnLevelId, r.levelId);
    str(Wire::kColumnAd, r.ad);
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
    std::vector<WriteOutcome> outcomes(batches.size());
    std::set<std::pair<std::string, int64_t>> days;  // what the insert touches: recounted should it fail
    std::vector<RecordId> sent;                       // what the insert may have stored, failed or not
    try {
        if (!recountDue_.empty()) {
            Recount(*writer_, recountDue_);
            recountDue_.clear();
        }
        // Only records new to the store reach the insert, and so the summaries' views.
        std::set<std::pair<std::string, int64_t>> recheck;
        const std::unordered_set<const Record*> left = LeftOut(batches, recheck);
        rows_.clear();
        std::string quarantined;
        size_t records = 0;
        for (const Batch* b : batches) {
            for (const Record& r : b->records) {
                if (left.count(&r)) continue;
                ClickHouseRows::AppendRecord(rows_, r, b->receivedMs);
                days.emplace(std::string(r.appId), DateDay(r.day));
                sent.push_back(r.id);
                ++records;
            }
            for (const QuarantinedRecord& q : b->quarantined) ClickHouseRows::AppendQuarantined(quarantined, q, b->receivedMs);
        }
        // The quarantine folds a resent row into the first, so a group answered 503 and sent again stores nothing twice.
        if (records > 0) Insert(Table(), ClickHouseRows::RecordColumns(), rows_);
        days.clear();
        recountDue_.insert(recheck.begin(), recheck.end());
        for (const RecordId& id : sent) recent_.Add(id);
        if (!quarantined.empty()) Insert(QuarantineTable(), ClickHouseRows::QuarantineColumns(), quarantined);
        for (WriteOutcome& o : outcomes) o = {true, -1, {}};
    } catch (const StoreError& e) {
        // The records may be stored with some of their views' sums not: their days are recounted before the next write.
        recountDue_.insert(days.begin(), days.end());
        for (WriteOutcome& o : outcomes) o = {false, -1, e.what()};
    }
    if (held_) {
        for (const RecordId& id : sent) held_->Add(id);
    }
    if (rows_.capacity() > (64u << 20)) std::string().swap(rows_);
    return outcomes;
}

void ClickHouseStore::Insert(const std::string& table, const std::string& columns, const std::string& rows) {
    httplib::Params params{{"database", endpoint_.database},
                           {"query", fmt::format("INSERT INTO {} {} FORMAT RowBinary", table, columns)},
                           // Into a Distributed table (a cluster's), answered only once the shards hold the rows;
                           // a hung shard fails the write after 30 s, it does not hold it.
                           {"insert_distributed_sync", "1"},
                           {"insert_distributed_timeout", "30"}};
    ClusterReplicas(params);
    // Sent from the rows themselves: a copy would be a fresh mapping of a megabyte or so, faulted in
    // on the writer's thread at every insert.
    httplib::Result result = writer_->client().Post(
        httplib::append_query_params("/", params), rows.size(),
        [&rows](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(rows.data() + offset, std::min(length, rows.size() - offset));
        },
        "application/octet-stream");
    Answer(result);
}

// The group's records that are not to be inserted: those the store holds, and a second copy within the group.
// On a cluster a record the look-up finds may sit in a part whose commit to ZooKeeper was lost ("unknown
// status"): the replica detaches such a part when it checks it, so the record goes in again (the table folds
// the copy) and its day is recounted after the insert (`recheck`), rather than answered as stored.
std::unordered_set<const Record*> ClickHouseStore::LeftOut(const std::vector<const Batch*>& batches,
                                                           std::set<std::pair<std::string, int64_t>>& recheck) {
    std::vector<const Record*> all;
    for (const Batch* b : batches) {
        for (const Record& r : b->records) all.push_back(&r);
    }
    std::unordered_set<const Record*> left;
    if (all.empty()) return left;
    const std::unordered_set<RecordId, RecordIdHash> stored = StoredAlready(all);
    std::unordered_set<RecordId, RecordIdHash> taken;
    for (const Record* r : all) {
        if (recent_.Holds(r->id) || !taken.insert(r->id).second) {
            left.insert(r);
        } else if (stored.count(r->id)) {
            if (endpoint_.cluster.empty()) {
                left.insert(r);
            } else {
                recheck.emplace(std::string(r->appId), DateDay(r->day));
            }
        }
    }
    return left;
}

// ---- queries: in ClickHouseQueries.cpp ----

}  // namespace glowshot::collector
