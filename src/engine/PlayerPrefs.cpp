#include "engine/PlayerPrefs.h"

#include <sqlite3.h>

#include <chrono>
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

// A sound file whose prefs table has another shape would fail every write:
// the statements the store runs must compile against it.
bool HasOurShape(sqlite3* db) {
    for (const char* sql : {"SELECT key, kind, value FROM prefs LIMIT 0",
                            "INSERT INTO prefs(key, kind, value) VALUES('', 0, 0)"
                            " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"}) {
        sqlite3_stmt* st = nullptr;
        const bool compiles = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        sqlite3_finalize(st);
        if (!compiles) return false;
    }
    return true;
}

bool Healthy(sqlite3* db) {
    // The full check: a quick one skips the indexes, and a broken key index loses writes silently.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok &&
           Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL,"
                    " kind INTEGER NOT NULL, value NOT NULL)") &&
           HasOurShape(db);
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
sqlite3* OpenAt(const std::string& path, bool& writeAheadLog) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (db) sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 1000);
    writeAheadLog = JournalMode(db, "WAL") == "wal";
    const bool journal = writeAheadLog ? Exec(db, "PRAGMA synchronous=NORMAL")
                                       : JournalMode(db, "DELETE") != "" && Exec(db, "PRAGMA synchronous=FULL");
    if (!journal || !Healthy(db)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

std::string MoveAside(const std::string& path) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string aside = path + ".damaged-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path, aside, ec);
    for (const char* extra : {"-journal", "-wal", "-shm"}) fs::remove(path + extra, ec);
    return aside;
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

template <class Bind>
void Write(const std::string& key, Kind kind, Bind bindValue) {
    Statement s(Db(), "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"
                      " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    if (!s) return Fail("write");
    sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 2, kind);
    bindValue(s.st);
    if (sqlite3_step(s.st) != SQLITE_DONE) return Fail("write");
    TheStore().Committed();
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
    s.db = OpenAt(s.path, s.writeAheadLog);
    if (!s.db && fs::exists(s.path, ec)) {
        const std::string aside = MoveAside(s.path);
        Debug::LogError("preferences store " + s.path + " is damaged; moved it to " + aside +
                        " and started with defaults");
        s.db = OpenAt(s.path, s.writeAheadLog);
    }
    if (!s.db) {
        Debug::LogError("cannot open the preferences store " + s.path + "; preferences last until exit");
        s.path = ":memory:";
        s.db = OpenAt(s.path, s.writeAheadLog);
    }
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
    Statement s(Db(), "DELETE FROM prefs WHERE key = ?1");
    if (!s) return Fail("delete");
    sqlite3_bind_text(s.st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_DONE) return Fail("delete");
    TheStore().Committed();
}

void PlayerPrefs::DeleteAll() {
    if (!Exec(Db(), "DELETE FROM prefs")) return Fail("delete all");
    TheStore().Committed();
}

}  // namespace engine
