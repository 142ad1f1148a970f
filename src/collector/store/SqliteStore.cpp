#include "collector/store/SqliteStore.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "analytics/RecordWriter.h"
#include "collector/server/CollectorLog.h"
#include "collector/store/Migrations.h"
#include "collector/store/SqliteRollups.h"
#include "collector/store/SqliteStatement.h"

// Sections: statements · opening · writing · queries
namespace glowshot::collector {

namespace {

// ---- statements ----

using Statement = SqliteStatement;

bool Exec(sqlite3* db, const char* sql, std::string& error) { return SqliteExec(db, sql, error); }

void BindText(sqlite3_stmt* s, int index, std::string_view text) {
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
-- The same text is the same session: keyed under it, a batch's records (one session's) share
-- the index's pages, where the digest alone put each on a page of its own in every commit.
CREATE UNIQUE INDEX IF NOT EXISTS records_identity ON records(sid, rid);
CREATE INDEX IF NOT EXISTS records_by_day ON records(app_id, day);
-- No index on sid alone: it cost a fifth of the ingest; the identity's serves a count by session.
DROP INDEX IF EXISTS records_by_sid;
CREATE TABLE IF NOT EXISTS record_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ab_members (
  record INTEGER NOT NULL, test TEXT NOT NULL, grp INTEGER NOT NULL,
  app_id TEXT NOT NULL, day INTEGER NOT NULL, type TEXT NOT NULL, udid TEXT, level INTEGER, ring INTEGER
);
CREATE TABLE IF NOT EXISTS quarantine (
  id INTEGER PRIMARY KEY,
  qid BLOB NOT NULL,          -- the first 16 bytes of the text's SHA-256
  received INTEGER NOT NULL,  -- ms since 1970, the collector's clock
  reason TEXT NOT NULL,       -- the check it failed, one line
  text TEXT NOT NULL          -- the record as it came
);
CREATE UNIQUE INDEX IF NOT EXISTS quarantine_identity ON quarantine(qid);
)SQL";

}  // namespace

// One read-only connection, taken from the pool for one query.
class SqliteStore::Reader {
public:
    sqlite3* db = nullptr;
    ~Reader() { sqlite3_close(db); }
};

// ---- opening ----

SqliteStore::SqliteStore(std::string path, SqliteOptions options) : path_(std::move(path)), options_(options) {}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error, const SqliteOptions& options,
                                               bool* damaged) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(path, options));
    bool malformed = false;
    const bool ok = store->Check(error, malformed) && store->Prepare(error);
    if (damaged) *damaged = malformed;
    if (!ok) return nullptr;
    store->checkpointer_ = std::thread([s = store.get()] { s->Checkpoints(); });
    return store;
}

SqliteStore::~SqliteStore() {
    rollups_.reset();
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_finalize(insertRecord_);
    sqlite3_finalize(insertText_);
    sqlite3_finalize(insertMember_);
    sqlite3_finalize(insertQuarantined_);
    readers_.clear();
    // The last connection's close copies the log into the file: not into a file gone bad.
    if (db_ && !Stopped().empty()) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db_);
}

namespace {

bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The file's first 100 bytes as SQLite writes them, and a size in whole pages; empty when they are.
std::string HeaderProblem(const std::string& path, off_t size) {
    if (size < 100) return fmt::format("{} bytes, shorter than a header", size);
    std::ifstream in(path, std::ios::binary);
    unsigned char h[100] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return "its header cannot be read";
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return "it does not start as an SQLite file";
    const unsigned pageSize = h[16] << 8 | h[17];
    const size_t page = pageSize == 1 ? 65536 : pageSize;
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return fmt::format("a page size of {}", page);
    if (h[18] < 1 || h[18] > 2 || h[19] < 1 || h[19] > 2 || h[21] != 64 || h[22] != 32 || h[23] != 32) {
        return "its header's fixed fields are wrong";
    }
    if (static_cast<size_t>(size) % page != 0) return fmt::format("{} bytes, not a whole number of {}-byte pages", size, page);
    return {};
}

// The tables and indexes a current store holds.
constexpr const char* kSchemaObjects[] = {"records",    "records_identity", "records_by_day",     "record_texts",
                                          "ab_members", "quarantine",       "quarantine_identity"};

}  // namespace

bool SqliteStore::Check(std::string& error, bool& damaged) {
    struct stat file {};
    if (stat(path_.c_str(), &file) != 0 || file.st_size == 0) return true;  // a new store
    auto bad = [&](const std::string& why) {
        damaged = true;
        error = fmt::format("{:?} is damaged ({}); it was left as it is: restore it from a copy, or move it away "
                            "to start an empty store",
                            path_, why);
        return false;
    };
    if (const std::string problem = HeaderProblem(path_, file.st_size); !problem.empty()) return bad(problem);
    // A reading connection: a damaged file must not be written, nor its log copied into it.
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, options_.vfs);
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close(db); }
    } close{db};
    if (opened != SQLITE_OK) {
        if (IsDamage(sqlite3_extended_errcode(db))) return bad(sqlite3_errmsg(db));
        error = fmt::format("cannot open {:?}: {}", path_, db ? sqlite3_errmsg(db) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    try {
        Statement version(db, "PRAGMA user_version");
        version.Step();
        if (version.Int(0) > kSqliteSchemaVersion) {
            error = fmt::format("{:?} was made by a newer collector (schema {})", path_, version.Int(0));
            return false;
        }
        Statement schema(db, "SELECT COUNT(*) FROM sqlite_schema");
        schema.Step();
        if (options_.checkEveryPage || static_cast<size_t>(file.st_size) <= options_.checkedUpTo) {
            // integrity_check, not quick_check: only it reads the indexes, and a broken index loses writes.
            Statement check(db, "PRAGMA integrity_check(1)");
            if (check.Step() && check.Text(0) != "ok") {
                std::string found = check.Text(0);
                std::replace(found.begin(), found.end(), '\n', ' ');  // one line
                return bad(found);
            }
        }
    } catch (const SqliteError& e) {
        if (IsDamage(e.code)) return bad(std::string(e.what()).substr(std::string_view("sqlite: ").size()));
        error = e.what();
        return false;
    }
    return true;
}

bool SqliteStore::Prepare(std::string& error) {
    // Device ids and whole records: the owner's alone. SQLite gives its log and index files the same mode.
    if (const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        struct stat file {};
        if (fstat(fd, &file) == 0 && (file.st_mode & 077) != 0) fchmod(fd, file.st_mode & 0700);
        ::close(fd);
    }
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        options_.vfs) != SQLITE_OK) {
        error = fmt::format("cannot open {:?}: {}", path_, db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
        // Nothing is written at start when the file is already as it should be: a full disk still starts.
        bool wal = false;
        int64_t schemaVersion = 0;
        std::set<std::string> present;
        {
            Statement mode(db_, "PRAGMA journal_mode");
            mode.Step();
            wal = mode.Text(0) == "wal";
            Statement version(db_, "PRAGMA user_version");
            version.Step();
            schemaVersion = version.Int(0);
            Statement names(db_, "SELECT name FROM sqlite_schema");
            while (names.Step()) present.insert(names.Text(0));
        }
        // Every commit reaches the disk before the batch is answered: a crash, even of the machine, keeps it.
        // The writer's cache holds a large group's pages, so they are not spilled into the log before the commit.
        if (!wal && !Exec(db_, "PRAGMA journal_mode = WAL", error)) return false;
        if (!Exec(db_, "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536", error)) return false;
        // The records' own tables (schema 1); the later schemas' steps follow from the records stored.
        bool current = schemaVersion >= 1;
        for (const char* name : kSchemaObjects) current = current && present.count(name);
        if (!current) {
            if (!Exec(db_, "BEGIN IMMEDIATE", error)) return false;
            if (!Exec(db_, kSchema, error) ||
                (schemaVersion == 0 && !Exec(db_, "PRAGMA user_version = 1", error)) ||
                !Exec(db_, "COMMIT", error)) {
                std::string ignored;
                Exec(db_, "ROLLBACK", ignored);
                return false;
            }
        }
    } catch (const StoreError& e) {
        error = e.what();
        return false;
    }
    // The dashboard's summaries (schema 2), migrated from the records at the first start that lacks them.
    if (!MigrateSqlite(db_, path_, error)) return false;
    rollups_ = std::make_unique<SqliteRollups>(db_);
    const char* insertRecord =
        "INSERT INTO records (rid, received, time, day, type, sid, app_id, version, os, os_version, udid, level_id, "
        "level, ring, ad, success, ab) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
        "ON CONFLICT DO NOTHING";
    const char* insertText = "INSERT INTO record_texts (id, text) VALUES (?1, ?2)";
    const char* insertMember =
        "INSERT INTO ab_members (record, test, grp, app_id, day, type, udid, level, ring) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
    const char* insertQuarantined =
        "INSERT INTO quarantine (qid, received, reason, text) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (qid) DO NOTHING";
    for (auto [sql, stmt] : {std::pair{insertRecord, &insertRecord_}, std::pair{insertText, &insertText_},
                             std::pair{insertMember, &insertMember_}, std::pair{insertQuarantined, &insertQuarantined_}}) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
            error = fmt::format("sqlite: {}", sqlite3_errmsg(db_));
            return false;
        }
    }
    // The file and its log as opened (the log exists once a connection has read in WAL mode).
    for (const std::string& file : {path_, path_ + "-wal"}) {
        struct stat s {};
        if (stat(file.c_str(), &s) == 0) files_.push_back({file, {s.st_dev, s.st_ino}});
    }
    // Checkpoints run on their own thread, woken from here once the log has grown.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3* db, const char*, int frames) {
            auto* store = static_cast<SqliteStore*>(self);
            // The log starts over only when a group begins with all of it copied, which a writer that
            // never pauses does not let the checkpoint thread see: once the log is long, the writer
            // itself, its group committed, copies the little left and has the next group start it over.
            if (frames >= store->options_.restartFrames) {
                const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                if (IsDamage(rc) || (rc & 0xff) == SQLITE_IOERR) {
                    store->Stop(fmt::format("the checkpoint failed: {}", sqlite3_errmsg(db)));
                }
                return SQLITE_OK;
            }
            if (frames >= store->options_.checkpointFrames) {
                {
                    std::lock_guard lock(store->checkpointMutex_);
                    store->checkpointDue_ = true;
                }
                store->checkpointWake_.notify_one();
            }
            return SQLITE_OK;
        },
        this);
    return true;
}

void SqliteStore::Checkpoints() {
    // The program's signals go to the thread that waits for them, never to this one: the store may be
    // opened before the program has blocked them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, options_.vfs) != SQLITE_OK) {
        CollectorLog::Line(fmt::format("sqlite {:?}: cannot open a connection for checkpoints: {}", path_,
                                       db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    // A connection learns that the file is in WAL mode from its first read: until then its checkpoints
    // do nothing, and the log would grow without end.
    if (std::string error; !Exec(db, "SELECT COUNT(*) FROM sqlite_schema", error)) {
        CollectorLog::Line(fmt::format("sqlite {:?}: cannot read for checkpoints: {}", path_, error));
    }
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointWake_.wait(lock, [&] { return stopping_ || checkpointDue_; });
        if (stopping_) break;
        checkpointDue_ = false;
        lock.unlock();
        // Passive: it copies what no reader still needs and never holds up the writer's commits.
        if (Stopped().empty()) {
            const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            const int primary = rc & 0xff;
            if (IsDamage(rc) || primary == SQLITE_IOERR) {
                Stop(fmt::format("the checkpoint failed: {}", sqlite3_errmsg(db)));
            }
        }
        lock.lock();
    }
    if (!Stopped().empty()) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
}

// ---- writing ----

std::string SqliteStore::Stopped() const {
    std::lock_guard lock(stoppedMutex_);
    return stopped_;
}

void SqliteStore::Stop(const std::string& why) {
    {
        std::lock_guard lock(stoppedMutex_);
        if (!stopped_.empty()) return;
        stopped_ = fmt::format("the store {:?} stopped taking batches until the collector is restarted: {}", path_, why);
    }
    CollectorLog::Line(Stopped());
}

bool SqliteStore::StillTheOpenFile() {
    for (const auto& [file, id] : files_) {
        struct stat s {};
        if (stat(file.c_str(), &s) != 0) {
            Stop(fmt::format("{:?} was deleted", file));
            return false;
        }
        if (!(FileId{s.st_dev, s.st_ino} == id)) {
            Stop(fmt::format("{:?} was replaced by another file", file));
            return false;
        }
    }
    return true;
}

// The reason a write failed, from the statement that failed: damage and I/O errors stop the
// store; a full disk is said once, and again once there is room.
std::string SqliteStore::Failure(const char* doing) {
    const int code = sqlite3_extended_errcode(db_);
    const std::string message = error_.empty() ? sqlite3_errmsg(db_) : error_;
    const int primary = code & 0xff;
    if (IsDamage(code)) {
        Stop(fmt::format("the file is malformed ({} {})", doing, message));
        return Stopped();
    }
    if (primary == SQLITE_IOERR) {
        Stop(fmt::format("an I/O error ({} {})", doing, message));
        return Stopped();
    }
    if (primary == SQLITE_FULL && !full_) {
        full_ = true;
        CollectorLog::Line(fmt::format("sqlite {:?}: the disk is full: batches are answered 503 until there is room", path_));
    }
    return fmt::format("sqlite: {}", message);
}

bool SqliteStore::Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc == SQLITE_DONE) return true;
    error_ = sqlite3_errmsg(db_);
    return false;
}

std::vector<WriteOutcome> SqliteStore::Write(const std::vector<const Batch*>& batches) {
    std::vector<WriteOutcome> outcomes(batches.size());
    auto failAll = [&](const std::string& why) {
        for (WriteOutcome& o : outcomes) o = {false, -1, why};
        return outcomes;
    };
    if (std::string stopped = Stopped(); !stopped.empty()) return failAll(stopped);
    if (!StillTheOpenFile()) return failAll(Stopped());
    error_.clear();
    std::string ignored;
    if (!Exec(db_, "BEGIN IMMEDIATE", ignored)) return failAll(Failure("beginning"));
    // One transaction for the group, each record inserted once: a failure anywhere fails every batch.
    for (size_t i = 0; i < batches.size(); ++i) {
        int64_t added = 0;
        if (!WriteBatch(*batches[i], added)) {
            const std::string why = Failure("writing");
            rollups_->Discard();
            Exec(db_, "ROLLBACK", ignored);
            return failAll(why);
        }
        outcomes[i] = {true, added, {}};
    }
    // The group's summaries go in with its records.
    if (std::string why; options_.summaries && !rollups_->Flush(why)) {
        rollups_->Discard();
        Exec(db_, "ROLLBACK", ignored);
        return failAll(Failure(("summing up: " + why).c_str()));
    }
    if (!Exec(db_, "COMMIT", ignored)) {
        const std::string why = Failure("committing");
        rollups_->Discard();
        Exec(db_, "ROLLBACK", ignored);
        return failAll(why);
    }
    if (full_) {
        full_ = false;
        CollectorLog::Line(fmt::format("sqlite {:?}: there is room on the disk again", path_));
    }
    return outcomes;
}

bool SqliteStore::WriteBatch(const Batch& batch, int64_t& added) {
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
        if (!Step(s)) return false;
        if (sqlite3_changes(db_) == 0) continue;  // stored before: the same text
        ++added;
        if (!StoreNewRecord(r, batch.receivedMs)) return false;
    }
    for (const QuarantinedRecord& q : batch.quarantined) {
        if (!Quarantine(q, batch.receivedMs)) return false;
    }
    return true;
}

// A record new to the store, its row in `records` just inserted (the last rowid): what is kept
// beside it, in the same transaction. Anything kept per new record belongs here.
bool SqliteStore::StoreNewRecord(const Record& r, int64_t /*receivedMs*/) {
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
    if (options_.summaries) rollups_->Add(r);
    sqlite3_bind_int64(insertText_, 1, id);
    sqlite3_bind_text(insertText_, 2, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
    if (!Step(insertText_)) return false;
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
        if (!Step(m)) return false;
    }
    return true;
}

bool SqliteStore::Quarantine(const QuarantinedRecord& q, int64_t receivedMs) {
    const std::string qid = q.id.Bytes();
    sqlite3_stmt* s = insertQuarantined_;
    sqlite3_bind_blob(s, 1, qid.data(), static_cast<int>(qid.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, receivedMs);
    sqlite3_bind_text(s, 3, q.reason.data(), static_cast<int>(q.reason.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 4, q.text.data(), static_cast<int>(q.text.size()), SQLITE_STATIC);
    return Step(s);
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
    if (sqlite3_open_v2(path_.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, options_.vfs) != SQLITE_OK) {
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
    // One session's records, from the records themselves: no index on sid, since only checks ask.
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
    std::vector<StoredRecord> out;
    const char* text = "SELECT r.received, t.text FROM records r JOIN record_texts t ON t.id = r.id";
    if (range.app.empty()) {
        Statement s(lease.db(), std::string(text) + " ORDER BY r.id DESC LIMIT ?1");
        s.Bind(1, static_cast<int64_t>(limit));
        while (s.Step()) out.push_back({s.Int(0), s.Text(1)});
        return out;
    }
    // A day's rows end its stretch of the (app, day) index in the order they came: the newest of each
    // day, a few index entries apiece, merged. Reading back from the newest row instead reads every row
    // that came after the range, the whole table for days long past.
    Statement newest(lease.db(), "SELECT id FROM records INDEXED BY records_by_day WHERE app_id = ?1 AND day = ?2 "
                                 "ORDER BY id DESC LIMIT ?3");
    newest.Bind(1, range.app).Bind(3, static_cast<int64_t>(limit));
    std::vector<int64_t> ids;  // a heap of the newest found so far, the oldest of them on top
    const auto newer = std::greater<int64_t>();
    for (int64_t day = range.fromDay; day <= range.toDay; ++day) {
        newest.Bind(2, day);
        while (newest.Step()) {
            const int64_t id = newest.Int(0);
            if (ids.size() == static_cast<size_t>(limit) && id < ids.front()) break;  // the rest of the day is older
            ids.push_back(id);
            std::push_heap(ids.begin(), ids.end(), newer);
            if (ids.size() > static_cast<size_t>(limit)) {
                std::pop_heap(ids.begin(), ids.end(), newer);
                ids.pop_back();
            }
        }
        newest.Reset();
    }
    std::sort(ids.begin(), ids.end(), newer);
    Statement row(lease.db(), std::string(text) + " WHERE r.id = ?1");
    for (const int64_t id : ids) {
        row.Bind(1, id);
        if (row.Step()) out.push_back({row.Int(0), row.Text(1)});
        row.Reset();
    }
    return out;
}

QuarantineFigures SqliteStore::Quarantine(int limit) {
    Lease lease(*this);
    QuarantineFigures out;
    Statement count(lease.db(), "SELECT COUNT(*) FROM quarantine");
    count.Step();
    out.records = count.Int(0);
    Statement s(lease.db(), "SELECT received, reason, text FROM quarantine ORDER BY id DESC LIMIT ?1");
    s.Bind(1, static_cast<int64_t>(limit));
    while (s.Step()) out.last.push_back({s.Int(0), s.Text(1), s.Text(2)});
    return out;
}

std::vector<QuarantineReason> SqliteStore::Quarantined(const DayRange& range) {
    Lease lease(*this);
    // By the day they arrived: a record kept aside may hold no time, or a wrong one.
    Statement s(lease.db(), "SELECT reason, COUNT(*) FROM quarantine WHERE received >= ?1 AND received < ?2 "
                            "GROUP BY reason ORDER BY 2 DESC, 1");
    s.Bind(1, range.fromDay * 86400000).Bind(2, (range.toDay + 1) * 86400000);
    std::vector<QuarantineReason> out;
    while (s.Step()) out.push_back({s.Text(0), s.Int(1)});
    return out;
}

}  // namespace glowshot::collector
