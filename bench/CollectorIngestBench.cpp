// Ingest into the collector against what a studio would use instead, all in
// one run on the same records (the load driver's simulated installs, about
// ten records a batch, 5 % of batches resent):
//   - reading: the batch reader on the form bodies against simdjson parsing
//     the same batches' JSON;
//   - SQLite: the collector at 1, 16 and 256 clients over real TLS against a
//     plain loop inserting the same records into the collector's schema in
//     10,000-record transactions, and (for one client) in one transaction
//     per batch, one fsync per request; each round runs the yardstick and
//     the collector back to back (the order alternating), so a change in the
//     shared disk falls on both, and each round's ratio is shown beside the
//     median; from 16 clients on, the collector also without its summaries,
//     which shows what keeping them costs;
//   - ClickHouse (where clickhouse-server is installed, a server of the
//     run's own): against its own JSONEachRow insert of 10,000 rows a
//     request, and of one batch a request.
//
//   bench_collector_ingest [--installs N] [--records R] [--batch B] [--clients 1,16,256]
//                          [--stores sqlite,clickhouse] [--certificate ec|rsa] [--yardsticks-only]
//                          [--reading-only] [--rounds N]
// Sections: yardsticks · reading · SQLite side by side · main
#include <CLI/CLI.hpp>
#include <httplib.h>
#include <simdjson.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "../tests/collector/ClickHouseServer.h"
#include "LoadAverage.h"
#include "SideBySide.h"
#include "analytics/FormDecoder.h"
#include "analytics/FormEncoder.h"
#include "collector/load/LoadRun.h"
#include "collector/server/CollectorServer.h"
#include "collector/store/ClickHouseStore.h"
#include "collector/store/RecordStore.h"
#include "collector/store/SqliteStore.h"
#include "collector/wire/BatchReader.h"
#include "support/LocalCertificate.h"
#include "support/TempDir.h"

using namespace glowshot::collector;

namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so a change of the system time during a run cannot bend a rate.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The load beside the figures, and what it is out of.
std::string LoadAverage() {
    return fmt::format("load average {} (1, 5, 15 min) on {} processors", bench::LoadAverage(),
                       std::thread::hardware_concurrency());
}

// The records are already JSON texts and are joined as they stand: {"a":1} and {"b":2} become
// [{"a":1},{"b":2}], and an empty vector gives []. The caller must pass valid objects, as nothing
// is checked or escaped here.
std::string BatchText(const std::vector<std::string>& records) {
    std::string json = "[";
    for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
    return json + "]";
}

// Counts records as they stand in the batches, repeats included. Both plain yardsticks divide this
// number by their seconds, so a record that the table turns down as a duplicate still counts
// towards the rate.
size_t RecordsIn(const std::vector<Batch>& batches) {
    size_t n = 0;
    for (const Batch& b : batches) n += b.records.size();
    return n;
}

// A fresh, empty store of the kind, made by the collector (its schema).
std::unique_ptr<RecordStore> FreshStore(const std::string& kind, collector_testing::ClickHouseServer* clickhouse,
                                        testing_support::TempDir& folder, int serial, std::string* path = nullptr) {
    StoreSettings s;
    // The serial keeps runs apart: it names the SQLite folder or the ClickHouse database, so a
    // number used twice would open a store that already holds records. RunSqliteCollector draws
    // its folders from the same series of names and must share the counter.
    s.dataDir = folder.File("sqlite" + std::to_string(serial));
    if (kind == "clickhouse") s.url = clickhouse->StoreUrl("run" + std::to_string(serial));
    // Tells the yardstick which file to open by itself. The name has to match the one the store
    // gives its file inside dataDir, or the plain loop would open a new file without the
    // collector's tables.
    if (path) *path = s.dataDir + "/records.sqlite";
    std::string error;
    auto store = OpenStore(s, error);
    if (!store) throw std::runtime_error(error);
    return store;
}

// ---- yardsticks ----

void Check(sqlite3* db, int rc) {
    // Takes the good results of both kinds of call: SQLITE_OK from open, exec and prepare,
    // SQLITE_DONE or SQLITE_ROW from a step. Anything else ends the benchmark with the
    // connection's last message, since a rate over failed inserts would mean nothing.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// A plain loop as a programmer would write it over the collector's tables: each record inserted
// once (ON CONFLICT DO NOTHING on the digest), its text and its A/B rows beside it, `perCommit`
// records a transaction (0: one transaction per batch), WAL with every commit synced.
double PlainSqliteLoop(const std::string& path, const std::vector<Batch>& batches, size_t perCommit) {
    sqlite3* db = nullptr;
    Check(db, sqlite3_open(path.c_str(), &db));
    // With synchronous = NORMAL a commit in WAL mode would not wait for the disk, and the figure
    // for one transaction a batch would no longer be one of an fsync per request.
    Check(db, sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr));
    sqlite3_stmt *record = nullptr, *text = nullptr, *member = nullptr;
    Check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO records (rid, received, time, day, type, sid, app_id, version, os, os_version, "
                                 "udid, level_id, level, ring, ad, success, ab) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                 "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) ON CONFLICT DO NOTHING",
                                 -1, &record, nullptr));
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO record_texts (id, text) VALUES (?1, ?2)", -1, &text, nullptr));
    Check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO ab_members (record, test, grp, app_id, day, type, udid, level, ring) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                                 -1, &member, nullptr));
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay alive and
    // unchanged until the step is done. An empty text is stored as NULL.
    auto textOrNull = [](sqlite3_stmt* s, int i, std::string_view v) {
        if (v.empty()) sqlite3_bind_null(s, i);
        else sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    };
    // Binds NULL explicitly when there is no value. sqlite3_reset keeps the old bindings, so a
    // parameter left out here would carry the previous record's value into this row.
    auto intOrNull = [](sqlite3_stmt* s, int i, const std::optional<int64_t>& v) {
        if (v) sqlite3_bind_int64(s, i, *v);
        else sqlite3_bind_null(s, i);
    };
    // The clock starts once the schema is there and the statements are prepared, so the rate
    // covers binding, inserting and committing.
    const auto start = Clock::now();
    size_t inTransaction = 0;
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    for (const Batch& b : batches) {
        for (const Record& r : b.records) {
            // Held in a local because the blob is bound by pointer; a temporary inside the bind
            // call would be gone before the step reads it.
            const std::string rid = r.id.Bytes();
            std::string ab;
            // Builds the groups as one JSON object: tests a and b with groups 1 and 2 give
            // {"a":1,"b":2}. The opening brace comes with the first pair, so a record without
            // tests leaves the text empty and the column NULL.
            for (const auto& [test, group] : r.ab) ab += fmt::format("{}\"{}\":{}", ab.empty() ? "{" : ",", test, group);
            if (!ab.empty()) ab += '}';
            sqlite3_bind_blob(record, 1, rid.data(), 16, SQLITE_STATIC);
            sqlite3_bind_int64(record, 2, b.receivedMs);
            sqlite3_bind_int64(record, 3, r.time);
            sqlite3_bind_int64(record, 4, r.day);
            sqlite3_bind_text(record, 5, r.type.data(), static_cast<int>(r.type.size()), SQLITE_STATIC);
            sqlite3_bind_text(record, 6, r.sid.data(), static_cast<int>(r.sid.size()), SQLITE_STATIC);
            sqlite3_bind_text(record, 7, r.appId.data(), static_cast<int>(r.appId.size()), SQLITE_STATIC);
            textOrNull(record, 8, r.version);
            textOrNull(record, 9, r.os);
            intOrNull(record, 10, r.osVersion);
            textOrNull(record, 11, r.udid);
            textOrNull(record, 12, r.levelId);
            intOrNull(record, 13, r.level);
            intOrNull(record, 14, r.ring);
            textOrNull(record, 15, r.ad);
            intOrNull(record, 16, r.success);
            textOrNull(record, 17, ab);
            Check(db, sqlite3_step(record));
            // A stepped statement must be reset before its parameters can be bound again for the
            // next record.
            sqlite3_reset(record);
            // Zero changes means the digest was already in the table and the insert did nothing.
            // The record's text and A/B rows are then there too, and the last row id would still
            // belong to an earlier insert.
            if (sqlite3_changes(db) == 0) continue;
            // Must be read before the next insert, which sets the connection's last row id anew.
            // This id ties the text and the A/B rows to their record.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            sqlite3_bind_int64(text, 1, id);
            sqlite3_bind_text(text, 2, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
            Check(db, sqlite3_step(text));
            sqlite3_reset(text);
            for (const auto& [test, group] : r.ab) {
                sqlite3_bind_int64(member, 1, id);
                sqlite3_bind_text(member, 2, test.data(), static_cast<int>(test.size()), SQLITE_STATIC);
                sqlite3_bind_int64(member, 3, group);
                sqlite3_bind_text(member, 4, r.appId.data(), static_cast<int>(r.appId.size()), SQLITE_STATIC);
                sqlite3_bind_int64(member, 5, r.day);
                sqlite3_bind_text(member, 6, r.type.data(), static_cast<int>(r.type.size()), SQLITE_STATIC);
                textOrNull(member, 7, r.udid);
                intOrNull(member, 8, r.level);
                intOrNull(member, 9, r.ring);
                Check(db, sqlite3_step(member));
                sqlite3_reset(member);
            }
        }
        // Counted by whole batches, duplicates included, and tested after a batch, so a batch is
        // not split between transactions. At 10,000 with batches of 12, the commit comes after 834
        // batches, at 10,008 records.
        inTransaction += b.records.size();
        if (perCommit == 0 || inTransaction >= perCommit) {
            // Opens the next transaction at once, because without one SQLite would commit after
            // each single insert. After the last batch this may leave an empty transaction, which
            // the COMMIT below the loop ends.
            Check(db, sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr));
            inTransaction = 0;
        }
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    // Read after the last commit, so the rows are on disk, but before the connection closes: the
    // checkpoint that closing a WAL database can run is left out of the rate.
    const double seconds = SecondsSince(start);
    // The statements go first, since sqlite3_close refuses with SQLITE_BUSY while one is still
    // open.
    sqlite3_finalize(record);
    sqlite3_finalize(text);
    sqlite3_finalize(member);
    sqlite3_close(db);
    return static_cast<double>(RecordsIn(batches)) / seconds;
}

// ClickHouse's own insert: JSONEachRow rows (the collector's columns, made before the clock
// starts) posted `perInsert` rows a request (0: one batch a request) into the collector's table.
double PlainClickHouseInserts(int port, const std::string& database, const std::vector<Batch>& batches, size_t perInsert) {
    // The last element is the body being filled; a full one is closed by appending a new empty
    // string. With perInsert 0 the test below holds after each batch, so each gets a body of its
    // own.
    std::vector<std::string> bodies(1);
    size_t inBody = 0;
    for (const Batch& b : batches) {
        for (const Record& r : b.records) ClickHouseStore::AppendRow(bodies.back(), r, b.receivedMs);
        inBody += b.records.size();
        if (perInsert == 0 || inBody >= perInsert) {
            bodies.emplace_back();
            inBody = 0;
        }
    }
    // When the last batch just filled a body, the empty one begun after it is dropped, so no
    // request goes out without rows.
    if (bodies.back().empty()) bodies.pop_back();
    httplib::Client client("127.0.0.1", port);
    // One connection serves the whole run, so the figure measures inserts and not the opening of
    // connections.
    client.set_keep_alive(true);
    // Without this, small requests could be held back by the TCP stack waiting to fill a packet,
    // which would weigh most on the inserts of one batch.
    client.set_tcp_nodelay(true);
    client.set_read_timeout(120);
    // The statement travels in the URL and the rows in the request's body, which ClickHouse reads
    // as the data of the INSERT. The spaces in the statement have to be encoded to be valid in a
    // URL.
    const std::string target = "/?query=" + httplib::detail::encode_query_param("INSERT INTO " + database +
                                                                                ".records FORMAT JSONEachRow");
    const auto start = Clock::now();
    for (const std::string& body : bodies) {
        auto r = client.Post(target, body, "application/json");
        // Two failures are told apart: without a response the client's own transport error is
        // thrown, and with a status other than 200 the server's body, which holds its explanation.
        if (!r || r->status != 200) throw std::runtime_error(r ? r->body : httplib::to_string(r.error()));
    }
    return static_cast<double>(RecordsIn(batches)) / SecondsSince(start);
}

// ---- reading ----

// The batch reader on the form bodies against simdjson parsing each batch's JSON (already
// decoded, padded) and visiting every record's members.
void CompareReading(const std::vector<std::vector<std::string>>& batches) {
    std::vector<std::string> bodies;
    std::vector<simdjson::padded_string> jsons;
    size_t records = 0, bodyBytes = 0, jsonBytes = 0;
    for (const auto& b : batches) {
        const std::string json = BatchText(b);
        bodies.push_back(Zentrofa::Analytics::FormEncoder::Body(json));
        // simdjson reads past the end of its input in wide steps, so the text is copied into a
        // buffer with the padding it needs. This happens before the timing.
        jsons.emplace_back(json);
        records += b.size();
        bodyBytes += bodies.back().size();
        jsonBytes += json.size();
    }
    const BatchReader reader;
    simdjson::dom::parser parser;
    // Both loops add to this sum and it is tested at the end, so the compiler cannot drop the work
    // as having no result.
    size_t seen = 0;
    auto read = [&] {
        for (const std::string& body : bodies) seen += reader.Read(body).batch.records.size();
    };
    auto parse = [&] {
        for (const auto& json : jsons) {
            // The parser owns the parsed document and reuses its memory, so doc is valid just
            // until the next parse. Visiting the members inside the loop keeps to that.
            simdjson::dom::element doc = parser.parse(json);
            for (simdjson::dom::element record : doc.get_array()) {
                for (auto field : record.get_object()) seen += field.key.size() > 0;
            }
        }
    };
    // The record texts laid out flat beforehand, so the digest loop below times hashing and no
    // copying.
    std::vector<std::string> recordTexts;
    for (const auto& b : batches) recordTexts.insert(recordTexts.end(), b.begin(), b.end());
    uint64_t digests = 0;
    auto digest = [&] {
        for (const std::string& text : recordTexts) digests += RecordId::Of(text).low;
    };
    // The first function's time comes back as work and the second's as yardstick. The digests get
    // a pairing of their own, with the parse timed afresh beside them, so their ratio rests on d
    // and not on t.
    const bench::SideBySide t = bench::TimeSideBySide(9, 1, read, parse);
    const bench::SideBySide d = bench::TimeSideBySide(5, 1, digest, parse);
    fmt::print("reading: {} batches, {} records ({:.1f} MB of form bodies, {:.1f} MB of JSON)\n", bodies.size(), records,
               bodyBytes / 1e6, jsonBytes / 1e6);
    fmt::print("reading: simdjson, parse and visit every member: {:.0f} records/s ({:.0f} MB/s of JSON)\n",
               records / t.yardstick, jsonBytes / 1e6 / t.yardstick);
    // Both times are for the same records, so dividing the yardstick's time by the reader's gives
    // the ratio of the rates: 0.2 s of parsing against 0.5 s of reading prints 0.40 ×, and above 1
    // the reader is the faster.
    fmt::print("reading: the batch reader, form body to checked records: {:.0f} records/s ({:.2f} × simdjson)\n",
               records / t.work, t.yardstick / t.work);
    fmt::print("reading: of which the records' digests alone (SHA-256 of each text, the stores' identity): "
               "{:.0f} records/s ({:.2f} × simdjson)\n",
               records / d.work, d.yardstick / d.work);
    if (seen == 0 || digests == 1) fmt::print("(nothing read)\n");
}

// ---- SQLite side by side ----

struct Served {
    std::string cert, key;
};

// What one collector run yields: the load driver's report, its rate copied out for the ratios, and
// a count made apart from the collector, against which Kept checks the report.
struct SqliteRun {
    double rate = 0;
    LoadReport report;
    // Stays at -1 when the file cannot be opened or queried, so a failed count is not taken for an
    // empty store.
    int64_t rows = -1;  // the run's records in the store, counted from the records themselves
};

// The collector over a fresh SQLite store, `clients` at once; without summaries the dashboard's
// count reads nothing, so the records are counted from the file.
SqliteRun RunSqliteCollector(testing_support::TempDir& folder, int serial, const LoadOptions& load, int clients,
                             bool summaries, const Served& tls) {
    const std::string dir = folder.File("sqlite" + std::to_string(serial));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/records.sqlite";
    SqliteOptions options;
    options.summaries = summaries;
    std::string error;
    std::unique_ptr<SqliteStore> store = SqliteStore::Open(path, error, options);
    if (!store) throw std::runtime_error(error);
    ServerOptions server;
    server.listen = "127.0.0.1";
    // Port 0 lets the system choose a free one. The real number is known after Bind, which is why
    // the load's address is put together further down.
    server.port = 0;
    server.certFile = tls.cert;
    server.keyFile = tls.key;
    server.summarySeconds = 0;
    SqliteRun run;
    {
        CollectorServer collector(server, *store, std::nullopt);
        if (!collector.Bind(error)) throw std::runtime_error("cannot start the collector: " + error);
        // Serve holds its thread until Stop is called, so it runs beside the load. Bind comes
        // first on this thread, so the port is already listening when the clients connect.
        std::thread serving([&] { collector.Serve(); });
        LoadOptions o = load;
        o.collector = "https://127.0.0.1:" + std::to_string(collector.port());
        // The server's certificate also serves as the client's CA file, so the clients can verify
        // a local certificate that no public authority has signed.
        o.caFile = tls.cert;
        o.clients = clients;
        run.report = LoadRun(o).Run();
        // Stop lets Serve return and the join waits for that. Both have to come before the end of
        // this block, where the collector that the thread uses is destroyed.
        collector.Stop();
        serving.join();
    }
    // The store is closed before the count below, so the file is read when nothing writes to it
    // any more. The collector held a reference to the store and is already gone.
    store.reset();
    run.rate = run.report.recordsPerSecond();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records WHERE app_id = ?1", -1, &s, nullptr) == SQLITE_OK) {
            // Limits the count to the app id that this run's report names.
            sqlite3_bind_text(s, 1, run.report.appId.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) run.rows = sqlite3_column_int64(s, 0);
        }
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(s);
    }
    // Outside the if, because sqlite3_open_v2 can hand back a connection even when it fails, and
    // that one must be closed too.
    sqlite3_close(db);
    return run;
}

// "0 lost, 0 duplicated" from the records themselves, and whether the summaries' count agrees.
std::string Kept(const SqliteRun& run, bool summaries) {
    // Loss and duplication are the two sides of one difference: 51,200 sent and 51,190 stored give
    // 10 lost and 0 duplicated. A failed count shows as -1 for both.
    const int64_t sent = run.report.distinctSent;
    std::string out = fmt::format("{} sent, {} stored, {} lost, {} duplicated", sent, run.rows,
                                  run.rows < 0 ? -1 : std::max<int64_t>(0, sent - run.rows),
                                  run.rows < 0 ? -1 : std::max<int64_t>(0, run.rows - sent));
    // Compares the count the load driver was given with the one made from the rows. A run without
    // summaries leaves this out, because there the driver's count has nothing to read.
    if (summaries) out += run.report.stored == run.rows ? ", summaries exact" : fmt::format(", summaries say {}", run.report.stored);
    if (!run.report.error.empty()) out += "; " + run.report.error;
    return out;
}

// Rounds of the yardstick (and for one client the one-fsync-a-batch loop) and the collector
// with and without summaries, back to back, the order reversed every other round.
void CompareSqlite(testing_support::TempDir& folder, int& serial, const LoadOptions& load, const std::vector<Batch>& batches,
                   const std::vector<int>& clients, int rounds, const Served& tls) {
    // One yardstick run on a new file. FreshStore is called for the tables it makes: the store it
    // returns is a temporary that closes at the end of that statement, so the plain loop has the
    // file to itself.
    auto plain = [&](size_t perCommit) {
        std::string path;
        FreshStore("sqlite", nullptr, folder, ++serial, &path);
        return PlainSqliteLoop(path, batches, perCommit);
    };
    for (const int c : clients) {
        const bool bare = c >= 16;
        // One entry a round. The ratios are formed within a round and the median is taken over
        // them, so a slow disk in one round does not distort the comparison with another.
        std::vector<double> ratios, perFsync, bareRatios, summaryCosts;
        for (int round = 0; round < rounds; ++round) {
            double yardstick = 0, oneFsync = 0;
            SqliteRun kept, without;
            // The steps write into this round's variables by reference, so the results can be read
            // in a fixed way below, in whatever order the steps ran.
            std::vector<std::function<void()>> steps = {
                [&] { yardstick = plain(10000); },
                [&] { kept = RunSqliteCollector(folder, ++serial, load, c, true, tls); },
            };
            if (c == 1) steps.push_back([&] { oneFsync = plain(0); });
            if (bare) steps.push_back([&] { without = RunSqliteCollector(folder, ++serial, load, c, false, tls); });
            // Rounds 1, 3 and so on as printed run forwards, the even ones backwards, so neither
            // side keeps the advantage of going first.
            if (round % 2) std::reverse(steps.begin(), steps.end());
            for (auto& step : steps) step();
            ratios.push_back(kept.rate / yardstick);
            std::string line = fmt::format("sqlite: {:>3} clients, round {}: plain loop 10,000 a transaction {:.0f} records/s; "
                                           "collector {:.0f} ({:.2f} ×), p50 {:.1f} ms, p99 {:.1f} ms, {}",
                                           c, round + 1, yardstick, kept.rate, kept.rate / yardstick, kept.report.p50Ms,
                                           kept.report.p99Ms, Kept(kept, true));
            if (c == 1) {
                perFsync.push_back(kept.rate / oneFsync);
                line += fmt::format("; one fsync a batch {:.0f} ({:.2f} ×)", oneFsync, kept.rate / oneFsync);
            }
            if (bare) {
                bareRatios.push_back(without.rate / yardstick);
                // The share of the rate that keeping the summaries takes: 30,000 records/s with
                // them and 40,000 without give 0.25, printed as 25 %. A negative value means the
                // run with summaries was the faster one.
                summaryCosts.push_back(1 - kept.rate / without.rate);
                line += fmt::format("; without summaries {:.0f} ({:.2f} ×), {}", without.rate, without.rate / yardstick,
                                    Kept(without, false));
            }
            fmt::print("{}; {}\n", line, LoadAverage());
        }
        std::string line = fmt::format("sqlite: {:>3} clients, median of {} rounds: {:.2f} × the plain loop", c, rounds,
                                       bench::Median(ratios));
        if (c == 1) line += fmt::format(", {:.2f} × one fsync a batch", bench::Median(perFsync));
        if (bare) {
            line += fmt::format("; without summaries {:.2f} ×: the summaries cost {:.0f} % of the rate", bench::Median(bareRatios),
                                100 * bench::Median(summaryCosts));
        }
        fmt::print("{}\n", line);
    }
}

}  // namespace

// ---- main ----

int main(int argc, char** argv) {
    CLI::App app{"The collector's ingest against a plain SQLite loop, ClickHouse's own insert and simdjson"};
    LoadOptions load;
    // With 100 records each, the default run has 51,200 distinct records.
    load.installs = 512;
    load.recordsPerInstall = 100;
    std::vector<int> clients = {1, 16, 256};
    std::vector<std::string> stores = {"sqlite", "clickhouse"};
    bool yardsticksOnly = false, readingOnly = false;
    int rounds = 3;
    std::string certificate = "ec";
    app.add_option("--installs", load.installs)->capture_default_str();
    app.add_option("--records", load.recordsPerInstall, "Records per install")->capture_default_str();
    app.add_option("--batch", load.recordsPerBatch, "Average records per batch")->capture_default_str();
    app.add_option("--clients", clients)->delimiter(',')->capture_default_str();
    app.add_option("--stores", stores)->delimiter(',')->capture_default_str();
    app.add_option("--certificate", certificate, "The collector's key: ec (P-256) or rsa (2048 bits)")
        ->check(CLI::IsMember({"ec", "rsa"}))
        ->capture_default_str();
    app.add_flag("--yardsticks-only", yardsticksOnly, "Measure the yardsticks and no collector");
    app.add_flag("--reading-only", readingOnly, "Compare the batch reader with simdjson, and nothing else");
    // At least one round is needed, or the medians would be taken over empty lists.
    app.add_option("--rounds", rounds, "SQLite: rounds of the yardstick and the collector side by side")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    // Returns from main on a wrong argument or on --help, so nothing has been started or created
    // by then.
    CLI11_PARSE(app, argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured

    const bool rsa = certificate == "rsa";
    const std::string cert = rsa ? testing_support::LocalCertificate::CertFile()
                                 : testing_support::LocalCertificate::EcCertFile();
    const std::string key = rsa ? testing_support::LocalCertificate::KeyFile() : testing_support::LocalCertificate::EcKeyFile();
    testing_support::TempDir folder;
    std::unique_ptr<collector_testing::ClickHouseServer> clickhouse;
    // The sizes run from 1 to twice the average asked for: an average of 10 gives batches of 1 to
    // 20.
    fmt::print("{} installs × {} records, batches of 1 to {} records, 5 % resent, a {} certificate; {}\n", load.installs,
               load.recordsPerInstall, 2 * load.recordsPerBatch, rsa ? "RSA-2048" : "P-256", LoadAverage());

    // The yardsticks' records: the same installs as the collector's runs, another app id.
    LoadOptions plain = load;
    plain.appId = "plain";
    const std::vector<std::vector<std::string>> texts = LoadRun::Batches(plain);
    // Read once, before any clock starts, so the plain loops insert ready-made records and bear no
    // cost of parsing, while the collector's rate includes it.
    std::vector<Batch> batches;
    for (const auto& records : texts) {
        BatchReading reading = BatchReader().ReadJson(BatchText(records));
        // One fixed arrival time for the yardsticks' rows, which skip the collector that would
        // stamp them.
        reading.batch.receivedMs = 1;
        batches.push_back(std::move(reading.batch));
    }
    CompareReading(texts);
    if (readingOnly) return 0;

    // Shared by all the runs below and raised before each new store, so no two get the same folder
    // or database.
    int serial = 0;
    for (const std::string& kind : stores) {
        // The rates that the collector's lines are divided by: perGroup with 10,000 rows at a
        // time, perRequest with one batch at a time. The loops below pass 0 for the second, and
        // that zero picks the variable.
        double perGroup = 0, perRequest = 0;
        if (kind == "clickhouse") {
            if (collector_testing::ClickHouseServer::Binary().empty()) {
                fmt::print("clickhouse: not installed, left out\n");
                continue;
            }
            // One server for all of this kind's runs, each in its own database; it is stopped at
            // the end of the loop's turn.
            clickhouse = std::make_unique<collector_testing::ClickHouseServer>();
            if (!clickhouse->ready()) {
                fmt::print("clickhouse: the server did not start:\n{}\n", clickhouse->log());
                return 1;
            }
            for (size_t perInsert : {size_t{10000}, size_t{0}}) {
                // Makes the database and its tables and lets the store go at once. The insert on
                // the next line finds them by the same name, run and the serial.
                FreshStore(kind, clickhouse.get(), folder, ++serial);
                const double rate = PlainClickHouseInserts(clickhouse->httpPort(), "run" + std::to_string(serial), batches,
                                                           perInsert);
                (perInsert ? perGroup : perRequest) = rate;
                fmt::print("clickhouse: its own JSONEachRow insert, {}: {:.0f} records/s\n",
                           perInsert ? "10,000 rows a request" : "one batch a request", rate);
            }
        } else if (!yardsticksOnly) {
            // SQLite is done after this: its yardsticks and collector runs alternate inside, so
            // the sequence of yardsticks first and collector afterwards does not apply to it.
            CompareSqlite(folder, serial, load, batches, clients, rounds, Served{cert, key});
            continue;
        } else {
            for (size_t perCommit : {size_t{10000}, size_t{0}}) {
                std::string path;
                FreshStore(kind, nullptr, folder, ++serial, &path);
                const double rate = PlainSqliteLoop(path, batches, perCommit);
                (perCommit ? perGroup : perRequest) = rate;
                fmt::print("sqlite: a plain loop with the collector's schema, {}: {:.0f} records/s\n",
                           perCommit ? "10,000 records a transaction" : "one transaction (one fsync) a batch", rate);
            }
        }
        if (yardsticksOnly) continue;

        // ClickHouse alone comes this far, with both yardsticks measured. SQLite has left the
        // loop's turn above, after its side-by-side rounds or its yardsticks.
        for (int c : clients) {
            // Declared before the server, which holds a reference to it: locals are destroyed in
            // reverse order, so the store outlives the server.
            auto store = FreshStore(kind, clickhouse.get(), folder, ++serial);
            ServerOptions options;
            options.listen = "127.0.0.1";
            options.port = 0;
            options.certFile = cert;
            options.keyFile = key;
            options.summarySeconds = 0;

            CollectorServer server(options, *store, std::nullopt);
            std::string error;
            if (!server.Bind(error)) {
                fmt::print("cannot start the collector: {}\n", error);
                return 1;
            }
            std::thread serving([&] { server.Serve(); });
            LoadOptions o = load;
            // The port is valid here because Bind has succeeded; options.port still says 0.
            o.collector = "https://127.0.0.1:" + std::to_string(server.port());
            o.caFile = cert;
            o.clients = c;
            // One client waits for an insert a batch, each gathered for an insert's time: fewer installs keep the run short.
            if (kind == "clickhouse" && c == 1) o.installs = std::min(o.installs, 16);
            // Blocks until the load is done and its report complete. Only then is the server
            // stopped and its thread joined, so no client is cut off.
            const LoadReport r = LoadRun(o).Run();
            server.Stop();
            serving.join();
            const double rate = r.recordsPerSecond();
            // The comparison with one batch a request is fair just for a single client, which
            // waits for its answer before sending the next batch. With more clients the text stays
            // empty.
            const std::string perOne = c == 1 ? fmt::format(", {:.2f} × one {} a request", rate / perRequest,
                                                            kind == "sqlite" ? "fsync" : "insert")
                                              : std::string();
            fmt::print("{}: {:>3} clients: {:.0f} records/s ({:.2f} × 10,000 a {}{}), request p50 {:.1f} ms, p99 {:.1f} ms; "
                       "{} sent, {} stored, {} lost, {} duplicated{}\n",
                       kind, c, rate, rate / perGroup, kind == "sqlite" ? "transaction" : "request", perOne, r.p50Ms,
                       r.p99Ms, r.distinctSent, r.stored, r.lost(), r.duplicated(), r.error.empty() ? "" : "; " + r.error);
        }
        // Ends the server before the next kind is measured, so it does not take processor time or
        // disk from those runs. The stores that used it were closed with each turn of the inner
        // loop.
        clickhouse.reset();
    }
    fmt::print("after: {}\n", LoadAverage());
    return 0;
}
