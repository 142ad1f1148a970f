/*
 * Takes a SQLite store to the newest schema by walking the kSteps table in order. MigrateSqlite
 * skips the steps that the store's user_version already covers and runs each of the others in its
 * own transaction, so a failure undoes that step alone and leaves the ones before it committed.
 * AddSummaries passes the stored texts page by page through BatchReader into SqliteRollups;
 * IdentityBySession drops and rebuilds indexes. Both work inside the caller's transaction and
 * report failure through the error text.
 */
#include "collector/store/Migrations.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <limits>

#include "collector/store/SqliteRollups.h"
#include "collector/store/SqliteStatement.h"
#include "collector/wire/BatchReader.h"

namespace glowshot::collector {

namespace {

using Clock = std::chrono::steady_clock;

bool Exec(sqlite3* db, const char* sql, std::string& error) { return SqliteExec(db, sql, error); }

void LogLine(const std::string& text) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z glowshot-collector: {}\n", now, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Reads the first column of the first row, and gives 0 when the statement fails, has no row or
// yields NULL. MAX(id) over an empty table is NULL, so 0 also means that there are no records.
int64_t One(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int64_t v = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return v;
}

// 2: the summaries, filled from every record stored so far (read back through the batch reader,
// so they hold what the insert path would have added).
bool AddSummaries(sqlite3* db, const std::string& path, std::string& error) {
    if (!Exec(db, SqliteRollups::Schema(), error)) return false;
    const int64_t last = One(db, "SELECT MAX(id) FROM records");
    if (last == 0) return true;
    LogLine(fmt::format("updating {:?} to schema 2: summaries of about {} records", path, last));
    // Read as stored: the limits of the day they came may have been wider than today's.
    BatchLimits wide;
    wide.maxBodyBytes = wide.maxRecordBytes = wide.maxRecords = wide.maxFieldBytes = std::numeric_limits<size_t>::max();
    const BatchReader reader(wide);
    SqliteRollups rollups(db);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT r.id, t.text FROM records r JOIN record_texts t ON t.id = r.id WHERE r.id > ?1 "
                               "ORDER BY r.id LIMIT 20000", -1, &s, nullptr) != SQLITE_OK) {
        error = fmt::format("sqlite: {}", sqlite3_errmsg(db));
        return false;
    }
    const auto start = Clock::now();
    auto said = start;
    // Each page starts after the last id of the one before, so gaps in the ids do no harm and at
    // most 20000 records are held as text at a time. A page without rows ends the loop.
    int64_t after = 0, done = 0;
    for (;;) {
        sqlite3_bind_int64(s, 1, after);
        std::string json = "[";
        int rows = 0, rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            after = sqlite3_column_int64(s, 0);
            if (rows++) json += ',';
            json.append(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), static_cast<size_t>(sqlite3_column_bytes(s, 1)));
        }
        // The statement must be reset before the next round, because SQLite refuses to bind a new
        // ?1 to one that has been stepped.
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            error = fmt::format("sqlite: {}", sqlite3_errmsg(db));
            break;
        }
        if (rows == 0) break;
        const BatchReading read = reader.ReadJson(json + "]");
        if (!read.ok()) {
            error = fmt::format("a stored record before id {} no longer reads: {}", after, read.reason);
            break;
        }
        for (const Record& r : read.batch.records) rollups.Add(r);
        if (!rollups.Flush(error)) break;
        done += rows;
        if (Clock::now() - said > std::chrono::seconds(5)) {
            said = Clock::now();
            // The percentage comes from ids and not from the rows done, so gaps do not keep it
            // from reaching 100: with 80000 as the last id, a page that ends at id 20000 logs 25
            // %.
            LogLine(fmt::format("updating to schema 2: {} of about {} records ({:.0f} %), {:.0f} s", done, last,
                                100.0 * static_cast<double>(after) / static_cast<double>(last),
                                std::chrono::duration<double>(said - start).count()));
        }
    }
    // Every way out of the loop passes here, so the statement is finalized on failure too. The
    // error text alone then tells failure from success, which means it has to be empty when the
    // step begins.
    sqlite3_finalize(s);
    if (!error.empty()) return false;
    LogLine(fmt::format("updated to schema 2: {} records summed in {:.0f} s", done,
                        std::chrono::duration<double>(Clock::now() - start).count()));
    return true;
}

// 3: the records' identity indexed under their session (a batch's records then share its pages in a
// commit), and the indexes no query reads any more gone: each cost pages in every commit.
bool IdentityBySession(sqlite3* db, const std::string& path, std::string& error) {
    const int64_t records = One(db, "SELECT MAX(id) FROM records");
    const auto start = Clock::now();
    if (records > 0) LogLine(fmt::format("updating {:?} to schema 3: indexing about {} records by session", path, records));
    // One statement does the work: say every 5 s that it still runs, so a big store's start does not look hung.
    struct Ticker {
        Clock::time_point start, said;
    } ticker{start, start};
    // SQLite calls this about every 1048576 of its virtual machine's instructions, on the thread
    // that runs the statement. Returning 0 lets the work go on; any other value would interrupt
    // it.
    sqlite3_progress_handler(
        db, 1 << 20,
        [](void* p) {
            auto& t = *static_cast<Ticker*>(p);
            if (const auto now = Clock::now(); now - t.said >= std::chrono::seconds(5)) {
                LogLine(fmt::format("updating to schema 3: still indexing, {:.0f} s", std::chrono::duration<double>(now - t.start).count()));
                t.said = now;
            }
            return 0;
        },
        &ticker);
    // The old records_identity goes first because the new index takes its name. Creating it fails
    // if two records share a sid and rid, and the caller's rollback then brings the dropped
    // indexes back.
    const bool indexed = Exec(db,
                              "DROP INDEX IF EXISTS records_by_type; DROP INDEX IF EXISTS ab_members_by_day; "
                              "DROP INDEX IF EXISTS records_identity; CREATE UNIQUE INDEX records_identity ON records(sid, rid)",
                              error);
    // The handler points at the ticker on this stack frame, so it is removed before any return.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (!indexed) return false;
    if (records > 0) {
        LogLine(fmt::format("updated to schema 3 in {:.0f} s", std::chrono::duration<double>(Clock::now() - start).count()));
    }
    return true;
}

struct Step {
    int version;
    bool (*apply)(sqlite3*, const std::string&, std::string&);
};
// Versions must rise along the table: a later step relies on the earlier ones having run.
constexpr Step kSteps[] = {{2, AddSummaries}, {3, IdentityBySession}};

}  // namespace

bool MigrateSqlite(sqlite3* db, const std::string& path, std::string& error) {
    for (const Step& step : kSteps) {
        // The number is read again for each step, so a store at 1 takes both and a store at 2 only
        // the last.
        if (One(db, "PRAGMA user_version") >= step.version) continue;
        // IMMEDIATE takes the write lock at once, so another writer is met here and not halfway
        // through the step.
        if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
        if (!step.apply(db, path, error) ||
            !Exec(db, fmt::format("PRAGMA user_version = {}", step.version).c_str(), error) || !Exec(db, "COMMIT", error)) {
            // The rollback gets its own error text, so the reason for the failure is kept.
            std::string ignored;
            Exec(db, "ROLLBACK", ignored);
            return false;
        }
    }
    return true;
}

}  // namespace glowshot::collector
