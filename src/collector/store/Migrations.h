#pragma once
// The SQLite store's schema moves forward in numbered steps, run at start in
// order, each in one transaction with the new number written into `PRAGMA
// user_version` at its end: a store killed in the middle of one is left at
// the number before and takes the step again. A long step logs its progress.
#include <sqlite3.h>

#include <string>

namespace glowshot::collector {

// The schema this collector writes: 1 the records; 2 the dashboard's summaries; 3 the records'
// identity indexed by session, two unread indexes gone.
constexpr int kSqliteSchemaVersion = 3;

// Takes a store of schema 1 up to kSqliteSchemaVersion; false with the reason.
bool MigrateSqlite(sqlite3* db, const std::string& path, std::string& error);

}  // namespace glowshot::collector
