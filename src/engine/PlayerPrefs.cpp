// Sections: the store and its health checks · opening (a session store when the folder refuses) · writes · the key-value operations
#include "engine/PlayerPrefs.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileSyncer.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

enum Kind { kInt = 0, kFloat = 1, kString = 2 };

struct Store {
    sqlite3* db = nullptr;
    std::string path;
    bool writeAheadLog = false;
    std::unique_ptr<FileSyncer> syncer;  // made at the first write

    ~Store() { Close(); }
    void Close() {
        // The last connection checkpoints the log into the store, syncs it and removes the log,
        // which leaves the syncer nothing to do.
        if (db) sqlite3_close(db);
        db = nullptr;
        syncer.reset();
    }
    // A write was committed: the kernel has it, so a killed process keeps it; the disk gets it soon.
    void Committed() {
        if (!writeAheadLog) return;
        if (!syncer) syncer = std::make_unique<FileSyncer>(path + "-wal");
        syncer->Written();
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Why a store could not be opened. Only damage to the store itself (a failed
// integrity check, a table of another shape, not a database at all) is a
// reason to move it aside; a full disk, a read-only folder, a permission or a
// lock held elsewhere leaves everything stored where it is.
enum class Trouble { None, Damaged, Unusable };

struct Opened {
    sqlite3* db = nullptr;
    Trouble trouble = Trouble::None;
    int code = SQLITE_OK;  // SQLite's (extended) result of the step that failed
    int sysErrno = 0;      // the system's errno behind it, when there was one
};

// What the disk, the folder or another program stands in the way with; any
// other failure of a store that opened (not a database, a broken schema or
// page, a failed check) is the store's own.
Trouble Classify(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_NOLFS: return Trouble::Unusable;
    default: return Trouble::Damaged;
    }
}

// Ends an open that went wrong at a step with this result.
Opened Failed(sqlite3* db, int code, Trouble trouble) {
    Opened out;
    out.trouble = trouble;
    out.code = code;
    out.sysErrno = db ? sqlite3_system_errno(db) : 0;
    if (db) sqlite3_close(db);
    return out;
}

int LastCode(sqlite3* db) { return sqlite3_extended_errcode(db); }

// A sound file whose prefs table has another shape would fail every write:
// the statements the store runs must compile against it.
int CheckShape(sqlite3* db) {
    for (const char* sql : {"SELECT key, kind, value FROM prefs LIMIT 0",
                            "INSERT INTO prefs(key, kind, value) VALUES('', 0, 0)"
                            " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"}) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// The full check: a quick one skips the indexes, and a broken key index loses writes silently.
Opened CheckHealth(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        return Failed(db, LastCode(db), Classify(LastCode(db)));
    }
    const int rc = sqlite3_step(st);
    const bool ok = rc == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    if (rc == SQLITE_ROW && !ok) return Failed(db, SQLITE_CORRUPT, Trouble::Damaged);
    if (rc != SQLITE_ROW) return Failed(db, LastCode(db), Classify(LastCode(db)));
    if (!Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL,"
                  " kind INTEGER NOT NULL, value NOT NULL)")) {
        return Failed(db, LastCode(db), Classify(LastCode(db)));
    }
    // A statement that does not compile against the table is its shape.
    if (const int rc2 = CheckShape(db); rc2 != SQLITE_OK) return Failed(db, rc2, Classify(rc2));
    Opened out;
    out.db = db;
    return out;
}

// What the folder itself stands in the way with ("read-only", "disk full",
// "permission denied"); empty when it takes writes, as far as it tells.
std::string FolderRefuses(const std::string& folder) {
    struct statvfs fsInfo {};
    if (statvfs(folder.c_str(), &fsInfo) == 0) {
        if (fsInfo.f_flag & ST_RDONLY) return "read-only";
        if (fsInfo.f_bavail == 0) return "disk full";
    }
    if (access(folder.c_str(), W_OK) != 0) {
        if (errno == EROFS) return "read-only";
        if (errno == EACCES || errno == EPERM) return "permission denied";
    }
    return "";
}

// A file this program may write whose header still forbids writing (a format
// version it does not know) is no store for it: that is the file's damage, not
// the folder's. A folder that really refuses is left as it is.
Opened CheckWritable(sqlite3* db, const std::string& path) {
    // A page really written, then rolled back: a bare BEGIN IMMEDIATE may pass on such a file.
    int version = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        version = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    const std::string rewrite = fmt::format("PRAGMA user_version = {}", version);
    if (Exec(db, "BEGIN IMMEDIATE") && Exec(db, rewrite.c_str()) && Exec(db, "ROLLBACK")) {
        Opened out;
        out.db = db;
        return out;
    }
    const int code = LastCode(db);
    const bool writable = FolderRefuses(fs::path(path).parent_path().string()).empty() && access(path.c_str(), W_OK) == 0;
    if ((code & 0xff) == SQLITE_READONLY && writable) return Failed(db, code, Trouble::Damaged);
    return Failed(db, code, Classify(code));
}

// The journal mode the store ended up in ("wal" unless the file system cannot share memory).
std::string JournalMode(sqlite3* db, const char* wanted) {
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, (std::string("PRAGMA journal_mode=") + wanted).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return mode;
}

// Every write is its own commit, appended to the write-ahead log before it returns: a
// process killed right after a write keeps it, and no write waits for the disk
// (synchronous=NORMAL). The disk sync is shared by a burst of writes, off the main
// thread (FileSyncer), so a power cut takes at most the last burst. Without a
// write-ahead log, a rollback journal synced at every write.
Opened OpenAt(const std::string& path, bool& writeAheadLog) {
    sqlite3* db = nullptr;
    if (const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        rc != SQLITE_OK) {
        return Failed(db, db ? LastCode(db) : rc, Classify(rc));
    }
    // SQLite falls back to reading a file it may not write: that is no store for this program.
    if (sqlite3_db_readonly(db, "main") == 1) return Failed(db, SQLITE_READONLY, Trouble::Unusable);
    sqlite3_busy_timeout(db, 1000);
    if (path == ":memory:") {
        writeAheadLog = false;
    } else {
        writeAheadLog = JournalMode(db, "WAL") == "wal";
        const bool journal = writeAheadLog ? Exec(db, "PRAGMA synchronous=NORMAL")
                                           : JournalMode(db, "DELETE") != "" && Exec(db, "PRAGMA synchronous=FULL");
        if (!journal) return Failed(db, LastCode(db), Classify(LastCode(db)));
    }
    Opened opened = CheckHealth(db);
    if (opened.db && path != ":memory:") opened = CheckWritable(opened.db, path);
    return opened;
}

// In words a player can act on: what stands in the way of writing in that folder.
std::string Cause(const std::string& folder, int code, int sysErrno) {
    if (std::string cause = FolderRefuses(folder); !cause.empty()) return cause;
    switch (sysErrno) {
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EROFS: return "read-only";
    case EACCES:
    case EPERM: return "permission denied";
    default: break;
    }
    switch (code & 0xff) {
    case SQLITE_FULL: return "disk full";
    case SQLITE_READONLY: return "read-only";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "permission denied";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "the store is locked by another program";
    default: break;
    }
    if (sysErrno != 0) return std::strerror(sysErrno);
    return sqlite3_errstr(code);
}

// A file name as an SQLite URI path: the characters a URI gives meaning to are escaped.
std::string UriPath(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

// Every row of one open store into another; false, with nothing copied, when it cannot be read.
bool CopyValues(sqlite3* from, sqlite3* into) {
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    bool ok = sqlite3_prepare_v2(from, "SELECT key, kind, value FROM prefs", -1, &read, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(into, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", -1, &write,
                                 nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        for (int i = 0; i < 3; ++i) sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
        ok = sqlite3_step(write) == SQLITE_DONE;
        sqlite3_reset(write);
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    if (!ok) Exec(into, "DELETE FROM prefs");  // nothing half-read
    return ok;
}

// What a store file holds, read without writing a byte next to it: read-only with
// its write-ahead log where the folder lets SQLite share it, else the main file as it stands.
bool CopyStoredValues(const std::string& path, sqlite3* into) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;  // nothing stored
    for (const char* how : {"mode=ro", "immutable=1"}) {
        sqlite3* from = nullptr;
        const std::string uri = "file:" + UriPath(path) + "?" + how;
        const bool copied = sqlite3_open_v2(uri.c_str(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
                                SQLITE_OK &&
                            CopyValues(from, into);
        sqlite3_close(from);
        if (copied) return true;
    }
    return false;
}

// Where a damaged store went, or why it could not go.
struct MovedAside {
    bool moved = false;
    std::string to;   // the name it has now
    std::string why;  // when not moved
};

// The store and its side files (write-ahead log, shared memory, journal) get one
// stamped name; a side file left behind would be replayed into a fresh store, so
// one that can be neither moved nor removed keeps the fresh store away too.
MovedAside MoveAside(const std::string& path) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    MovedAside out;
    out.to = path + ".damaged-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path, out.to, ec);
    if (ec) {
        out.why = ec.message();
        return out;
    }
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        const std::string from = path + side;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, out.to + side, ec);
        if (ec) fs::remove(from, ec);
        if (ec) {
            out.why = fmt::format("moved it to {:?}, but {:?} stays: {}", out.to, from, ec.message());
            return out;
        }
    }
    out.moved = true;
    return out;
}

// The store for this session only, in memory, with what the store it replaces
// holds: the live connection when there is one (its write-ahead log included),
// else the file read without writing. False when none of it could be read.
bool OpenSessionStore(Store& s, const std::string& file) {
    sqlite3* live = s.db;
    s.db = nullptr;
    s.syncer.reset();
    bool writeAheadLog = false;
    sqlite3* memory = OpenAt(":memory:", writeAheadLog).db;
    const bool copied = memory && (live ? CopyValues(live, memory) : CopyStoredValues(file, memory));
    if (live) sqlite3_close(live);
    s.path = ":memory:";
    s.db = memory;
    s.writeAheadLog = false;
    return copied;
}

// The folder cannot take writes: one line, the stored values still read, and nothing removed.
void KeepForTheSession(Store& s, std::string file, int code, int sysErrno) {
    const std::string folder = fs::path(file).parent_path().string();
    const std::string cause = Cause(folder, code, sysErrno);
    if (OpenSessionStore(s, file)) {
        Debug::LogError(fmt::format("preferences: cannot write to the data folder {:?} ({}); its stored values are "
                                    "used, and changes last until exit",
                                    folder, cause));
    } else {
        Debug::LogError(fmt::format("preferences: cannot use the data folder {:?} ({}), nor read what it holds; "
                                    "preferences last until exit",
                                    folder, cause));
    }
}

sqlite3* Db() {
    Store& s = TheStore();
    if (!s.db) PlayerPrefs::Open();
    return s.db;
}

struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) st = nullptr;
    }
    ~Statement() { sqlite3_finalize(st); }
    explicit operator bool() const { return st != nullptr; }
};

void Fail(const char* what) {
    const char* why = TheStore().db ? sqlite3_errmsg(TheStore().db) : "no store";
    Debug::LogError(std::string("preferences: ") + what + " failed: " + why);
}

// A write the folder refused (it filled up, went read-only): the session keeps
// the store in memory from here on, with every value it held, so the game reads
// what it wrote; what is on disk stays as it was.
bool MovedToSession() {
    Store& s = TheStore();
    if (!s.db || s.path == ":memory:") return false;
    const int code = sqlite3_extended_errcode(s.db);
    if (Classify(code) == Trouble::Damaged) return false;
    const int sysErrno = sqlite3_system_errno(s.db);
    const std::string file = s.path;
    KeepForTheSession(s, file, code, sysErrno);
    return s.db != nullptr;
}

template <class Bind>
bool WriteOnce(const std::string& key, Kind kind, Bind& bindValue) {
    Statement s(Db(), "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"
                      " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    if (!s) return false;
    sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 2, kind);
    bindValue(s.st);
    if (sqlite3_step(s.st) != SQLITE_DONE) return false;
    TheStore().Committed();
    return true;
}

template <class Bind>
void Write(const std::string& key, Kind kind, Bind bindValue) {
    if (WriteOnce(key, kind, bindValue)) return;
    if (MovedToSession() && WriteOnce(key, kind, bindValue)) return;
    Fail("write");
}

// A change of its own (a delete): once more in the session's store when the folder refused it.
template <class Change>
void Mutate(const char* what, Change change) {
    if (change()) return;
    if (MovedToSession() && change()) return;
    Fail(what);
}

// The row of a key when it holds that kind.
template <class Read>
auto ReadKey(const std::string& key, Kind kind, Read read) -> std::optional<decltype(read(nullptr))> {
    Statement s(Db(), "SELECT value FROM prefs WHERE key = ?1 AND kind = ?2");
    if (!s) return std::nullopt;
    sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 2, kind);
    if (sqlite3_step(s.st) != SQLITE_ROW) return std::nullopt;
    return read(s.st);
}

}  // namespace

void PlayerPrefs::Open(const std::string& folder) {
    Store& s = TheStore();
    s.Close();
    fs::path dir = folder.empty() ? fs::path(Application::persistentDataPath()) : fs::path(folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    s.path = (dir / kFileName).string();
    Opened opened = OpenAt(s.path, s.writeAheadLog);
    if (opened.trouble == Trouble::Damaged) {
        const MovedAside aside = MoveAside(s.path);
        if (!aside.moved) {
            Debug::LogError(fmt::format("preferences store {:?} is damaged and could not be moved aside ({}); "
                                        "preferences last until exit",
                                        s.path, aside.why));
            OpenSessionStore(s, "");
            return;
        }
        Debug::LogError(fmt::format("preferences store {} is damaged; moved it to {} and started with defaults",
                                    s.path, aside.to));
        opened = OpenAt(s.path, s.writeAheadLog);
    }
    if (opened.db) {
        s.db = opened.db;
        return;
    }
    KeepForTheSession(s, s.path, opened.code, opened.sysErrno);
}

void PlayerPrefs::Close() { TheStore().Close(); }

std::string PlayerPrefs::path() {
    Db();
    return TheStore().path;
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
    Write(key, kInt, [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 3, value); });
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return ReadKey(key, kInt, [](sqlite3_stmt* st) { return sqlite3_column_int(st, 0); }).value_or(defaultValue);
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    Write(key, kFloat, [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 3, value); });
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return ReadKey(key, kFloat, [](sqlite3_stmt* st) {
               return static_cast<float>(sqlite3_column_double(st, 0));
           }).value_or(defaultValue);
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Write(key, kString, [&](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 3, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return ReadKey(key, kString, [](sqlite3_stmt* st) {
               const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
               return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
           }).value_or(defaultValue);
}

bool PlayerPrefs::HasKey(const std::string& key) {
    Statement s(Db(), "SELECT 1 FROM prefs WHERE key = ?1");
    if (!s) return false;
    sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.st) == SQLITE_ROW;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    Mutate("delete", [&] {
        Statement s(Db(), "DELETE FROM prefs WHERE key = ?1");
        if (!s) return false;
        sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s.st) != SQLITE_DONE) return false;
        TheStore().Committed();
        return true;
    });
}

void PlayerPrefs::DeleteAll() {
    Mutate("delete all", [] {
        if (!Exec(Db(), "DELETE FROM prefs")) return false;
        TheStore().Committed();
        return true;
    });
}

}  // namespace engine
