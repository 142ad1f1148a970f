#include "collector/store/SqliteStore.h"

#include <fmt/format.h>

#include <map>
#include <string_view>

#include "analytics/RecordWriter.h"
#include "collector/store/Migrations.h"
#include "collector/store/SqliteRollups.h"
#include "collector/store/SqliteStatement.h"

// Sections: statements · opening · writing · queries
namespace glowshot::collector {

namespace {

// ---- statements ----

using Statement = SqliteStatement;

bool Exec(sqlite3* db, const char* sql, std::string& error) { return SqliteExec(db, sql, error); }

void BindText(sqlite3_stmt* s, int index, const std::string& text) {
    if (text.empty()) sqlite3_bind_null(s, index);
    else sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindOptional(sqlite3_stmt* s, int index, const std::optional<int64_t>& value) {
    if (value) sqlite3_bind_int64(s, index, *value);
    else sqlite3_bind_null(s, index);
}

// The A/B members as a JSON object, {"levelEndInterstitial":2}; empty for none.
std::string AbText(const Record& r) { return r.ab.empty() ? std::string() : SqliteRollups::GroupsJson(r); }

constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS records (
  id INTEGER PRIMARY KEY,
  rid BLOB NOT NULL,          -- the first 16 bytes of the text's SHA-256
  received INTEGER NOT NULL,  -- ms since 1970, the collector's clock
  time INTEGER NOT NULL,      -- the record's "time"
  day INTEGER NOT NULL,       -- days since 1970 of "time"
  type TEXT NOT NULL,
  sid TEXT NOT NULL,
  app_id TEXT NOT NULL,       -- '' when the record has none
  version TEXT, os TEXT, os_version INTEGER, udid TEXT, level_id TEXT,
  level INTEGER, ring INTEGER,  -- "level_id" as level * 100 + ring
  ad TEXT,                      -- "ad_type", or "Adtype"
  success INTEGER,              -- "Success"
  ab TEXT                       -- the "ab_" groups as a JSON object
);
CREATE UNIQUE INDEX IF NOT EXISTS records_identity ON records(rid);
CREATE INDEX IF NOT EXISTS records_by_type ON records(app_id, type, day);
CREATE INDEX IF NOT EXISTS records_by_day ON records(app_id, day);
CREATE INDEX IF NOT EXISTS records_by_sid ON records(sid);
CREATE TABLE IF NOT EXISTS record_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ab_members (
  record INTEGER NOT NULL, test TEXT NOT NULL, grp INTEGER NOT NULL,
  app_id TEXT NOT NULL, day INTEGER NOT NULL, type TEXT NOT NULL, udid TEXT, level INTEGER, ring INTEGER
);
CREATE INDEX IF NOT EXISTS ab_members_by_day ON ab_members(app_id, day);
)SQL";

}  // namespace

// One read-only connection, taken from the pool for one query.
class SqliteStore::Reader {
public:
    sqlite3* db = nullptr;
    ~Reader() { sqlite3_close(db); }
};

// ---- opening ----

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(path));
    if (!store->Prepare(error)) return nullptr;
    return store;
}

SqliteStore::~SqliteStore() {
    rollups_.reset();
    sqlite3_finalize(insertRecord_);
    sqlite3_finalize(insertText_);
    sqlite3_finalize(insertMember_);
    readers_.clear();
    sqlite3_close(db_);
}

bool SqliteStore::Prepare(std::string& error) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = fmt::format("cannot open {:?}: {}", path_, db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    // Every commit reaches the disk before the batch is answered: a crash, even of the machine, keeps it.
    if (!Exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", error)) return false;
    int64_t stored = 0;
    {
        Statement version(db_, "PRAGMA user_version");
        version.Step();
        stored = version.Int(0);
        if (stored > kSqliteSchemaVersion) {
            error = fmt::format("{:?} was made by a newer collector (schema {})", path_, stored);
            return false;
        }
    }
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) return false;
    if (!Exec(db_, kSchema, error) ||
        (stored == 0 && !Exec(db_, "PRAGMA user_version = 1", error)) ||
        !Exec(db_, "COMMIT", error)) {
        std::string ignored;
        Exec(db_, "ROLLBACK", ignored);
        return false;
    }
    const char* insertRecord =
        "INSERT INTO records (rid, received, time, day, type, sid, app_id, version, os, os_version, udid, level_id, "
        "level, ring, ad, success, ab) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
        "ON CONFLICT (rid) DO NOTHING";
    const char* insertText = "INSERT INTO record_texts (id, text) VALUES (?1, ?2)";
    const char* insertMember =
        "INSERT INTO ab_members (record, test, grp, app_id, day, type, udid, level, ring) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
    // The later schemas' steps, from the records stored so far.
    if (!MigrateSqlite(db_, path_, error)) return false;
    rollups_ = std::make_unique<SqliteRollups>(db_);
    for (auto [sql, stmt] : {std::pair{insertRecord, &insertRecord_}, std::pair{insertText, &insertText_},
                             std::pair{insertMember, &insertMember_}}) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
            error = fmt::format("sqlite: {}", sqlite3_errmsg(db_));
            return false;
        }
    }
    return true;
}

// ---- writing ----

std::vector<WriteOutcome> SqliteStore::Write(const std::vector<const Batch*>& batches) {
    std::vector<WriteOutcome> outcomes(batches.size());
    std::string error;
    auto failAll = [&](const std::string& why) {
        for (WriteOutcome& o : outcomes) o = {false, -1, why};
        return outcomes;
    };
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) return failAll(error);
    // Each batch in a savepoint of its own: one that fails leaves the others whole.
    for (size_t i = 0; i < batches.size(); ++i) {
        std::string ignored;
        if (!Exec(db_, "SAVEPOINT batch", error)) {
            outcomes[i] = {false, -1, error};
            continue;
        }
        int64_t added = 0;
        // ROLLUP HOOK (2 of 3): the batch's summaries go in with it.
        if (WriteBatch(*batches[i], added, error) && rollups_->Flush(error)) {
            outcomes[i] = {Exec(db_, "RELEASE batch", error), added, error};
        } else {
            rollups_->Discard();  // ROLLUP HOOK (3 of 3)
            Exec(db_, "ROLLBACK TO batch", ignored);
            Exec(db_, "RELEASE batch", ignored);
            outcomes[i] = {false, -1, error};
        }
    }
    if (!Exec(db_, "COMMIT", error)) {
        std::string ignored;
        Exec(db_, "ROLLBACK", ignored);
        return failAll(error);
    }
    return outcomes;
}

bool SqliteStore::WriteBatch(const Batch& batch, int64_t& added, std::string& error) {
    auto step = [&](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc == SQLITE_DONE) return true;
        error = fmt::format("sqlite: {}", sqlite3_errmsg(db_));
        return false;
    };
    for (const Record& r : batch.records) {
        const std::string rid = r.id.Bytes();
        const std::string ab = AbText(r);
        sqlite3_stmt* s = insertRecord_;
        sqlite3_bind_blob(s, 1, rid.data(), static_cast<int>(rid.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, batch.receivedMs);
        sqlite3_bind_int64(s, 3, r.time);
        sqlite3_bind_int64(s, 4, r.day);
        sqlite3_bind_text(s, 5, r.type.data(), static_cast<int>(r.type.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 6, r.sid.data(), static_cast<int>(r.sid.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 7, r.appId.data(), static_cast<int>(r.appId.size()), SQLITE_STATIC);
        BindText(s, 8, r.version);
        BindText(s, 9, r.os);
        BindOptional(s, 10, r.osVersion);
        BindText(s, 11, r.udid);
        BindText(s, 12, r.levelId);
        BindOptional(s, 13, r.level);
        BindOptional(s, 14, r.ring);
        BindText(s, 15, r.ad);
        BindOptional(s, 16, r.success);
        BindText(s, 17, ab);
        if (!step(s)) return false;
        if (sqlite3_changes(db_) == 0) continue;  // stored before: the same text
        ++added;
        rollups_->Add(r);  // ROLLUP HOOK (1 of 3): only a record new to the store
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
        sqlite3_bind_int64(insertText_, 1, id);
        sqlite3_bind_text(insertText_, 2, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
        if (!step(insertText_)) return false;
        for (const auto& [test, group] : r.ab) {
            sqlite3_stmt* m = insertMember_;
            sqlite3_bind_int64(m, 1, id);
            sqlite3_bind_text(m, 2, test.data(), static_cast<int>(test.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m, 3, group);
            sqlite3_bind_text(m, 4, r.appId.data(), static_cast<int>(r.appId.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m, 5, r.day);
            sqlite3_bind_text(m, 6, r.type.data(), static_cast<int>(r.type.size()), SQLITE_STATIC);
            BindText(m, 7, r.udid);
            BindOptional(m, 8, r.level);
            BindOptional(m, 9, r.ring);
            if (!step(m)) return false;
        }
    }
    return true;
}

// ---- queries ----

std::unique_ptr<SqliteStore::Reader> SqliteStore::TakeReader() {
    {
        std::lock_guard lock(readersMutex_);
        if (!readers_.empty()) {
            std::unique_ptr<Reader> r = std::move(readers_.back());
            readers_.pop_back();
            return r;
        }
    }
    auto reader = std::make_unique<Reader>();
    if (sqlite3_open_v2(path_.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        throw StoreError(fmt::format("cannot open {:?} to read: {}", path_,
                                     reader->db ? sqlite3_errmsg(reader->db) : "out of memory"));
    }
    sqlite3_busy_timeout(reader->db, 10000);
    return reader;
}

void SqliteStore::ReturnReader(std::unique_ptr<Reader> reader) {
    std::lock_guard lock(readersMutex_);
    if (readers_.size() < 16) readers_.push_back(std::move(reader));
}

// A pooled reader for the length of one query; back to the pool even when the query throws.
class SqliteStore::Lease {
public:
    explicit Lease(SqliteStore& store) : store_(store), reader_(store.TakeReader()) {}
    ~Lease() { store_.ReturnReader(std::move(reader_)); }
    sqlite3* db() const { return reader_->db; }

private:
    SqliteStore& store_;
    std::unique_ptr<Reader> reader_;
};

TypeCounts SqliteStore::Counts(const CountFilter& filter) {
    Lease lease(*this);
    if (!filter.sid) {
        if (filter.range) return SqliteRollups::Counts(lease.db(), *filter.range);
        TypeCounts counts;
        for (const AppSummary& a : SqliteRollups::Apps(lease.db())) {
            if (filter.app && a.app != *filter.app) continue;
            DayRange all{a.app, a.firstDay, a.lastDay};
            for (const auto& [type, n] : SqliteRollups::Counts(lease.db(), all)) counts[type] += n;
        }
        return counts;
    }
    // One session's records: read from the records themselves, by their index.
    std::string sql = "SELECT type, COUNT(*) FROM records WHERE sid = ?1";
    const std::optional<std::string> app = filter.range ? std::optional(filter.range->app) : filter.app;
    if (app) sql += " AND app_id = ?2";
    if (filter.range) sql += " AND day BETWEEN ?3 AND ?4";
    sql += " GROUP BY type";
    Statement s(lease.db(), sql);
    s.Bind(1, *filter.sid);
    if (app) s.Bind(2, *app);
    if (filter.range) s.Bind(3, filter.range->fromDay).Bind(4, filter.range->toDay);
    TypeCounts counts;
    while (s.Step()) counts[s.Text(0)] = s.Int(1);
    return counts;
}

std::vector<AppSummary> SqliteStore::Apps() {
    Lease lease(*this);
    return SqliteRollups::Apps(lease.db());
}

std::vector<DayActivity> SqliteStore::Daily(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::Daily(lease.db(), range);
}

std::vector<ActiveDay> SqliteStore::Active(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::Active(lease.db(), range);
}

SessionFigures SqliteStore::Sessions(const DayRange& range, const std::vector<int64_t>& edgesSeconds) {
    Lease lease(*this);
    return SqliteRollups::Sessions(lease.db(), range, edgesSeconds);
}

std::vector<LevelFigures> SqliteStore::Funnel(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::Funnel(lease.db(), range);
}

std::vector<LevelPlayers> SqliteStore::LastLevels(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::LastLevels(lease.db(), range);
}

std::vector<Cohort> SqliteStore::Retention(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::Retention(lease.db(), range);
}

AdFigures SqliteStore::Ads(const DayRange& range) {
    Lease lease(*this);
    return SqliteRollups::Ads(lease.db(), range);
}

std::vector<GroupFigures> SqliteStore::AbTests(const DayRange& range) {
    Lease lease(*this);
    // The groups' players and their cohorts from one snapshot.
    std::string error;
    if (!Exec(lease.db(), "BEGIN", error)) throw StoreError(error);
    struct End {
        sqlite3* db;
        ~End() {
            std::string ignored;
            Exec(db, "COMMIT", ignored);
        }
    } end{lease.db()};
    return SqliteRollups::AbTests(lease.db(), range);
}

std::vector<StoredRecord> SqliteStore::LastRecords(const DayRange& range, int limit) {
    Lease lease(*this);
    // Newest rows first, read backwards until enough match: "+" keeps the planner off the app's index,
    // which would read every row of the app and sort them.
    std::string where = range.app.empty() ? "" : " WHERE +r.app_id = ?2 AND +r.day BETWEEN ?3 AND ?4";
    Statement s(lease.db(), "SELECT r.received, t.text FROM records r JOIN record_texts t ON t.id = r.id" + where +
                                " ORDER BY r.id DESC LIMIT ?1");
    s.Bind(1, static_cast<int64_t>(limit));
    if (!range.app.empty()) s.Bind(2, range.app).Bind(3, range.fromDay).Bind(4, range.toDay);
    std::vector<StoredRecord> out;
    while (s.Step()) out.push_back({s.Int(0), s.Text(1)});
    return out;
}

}  // namespace glowshot::collector
