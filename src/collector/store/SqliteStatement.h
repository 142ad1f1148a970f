#pragma once
// One prepared SQLite statement for a query, finalised with it: values bound
// by position or by name (a name the statement does not hold is left out),
// a failing step thrown as StoreError. And one statement run whole.
#include <sqlite3.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "collector/store/RecordStore.h"

namespace glowshot::collector {

// A statement's failure with SQLite's extended code: the statement is finalised as the error
// leaves its scope, which clears the connection's own code.
struct SqliteError : StoreError {
    SqliteError(sqlite3* db) : StoreError(fmt::format("sqlite: {}", sqlite3_errmsg(db))), code(sqlite3_extended_errcode(db)) {}
    int code;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            throw SqliteError(db);
        }
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Bind(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    SqliteStatement& Bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& Bind(const char* name, int64_t value) {
        if (const int i = sqlite3_bind_parameter_index(stmt_, name)) Bind(i, value);
        return *this;
    }
    SqliteStatement& Bind(const char* name, std::string_view text) {
        if (const int i = sqlite3_bind_parameter_index(stmt_, name)) Bind(i, text);
        return *this;
    }
    // To be stepped again from the start, with the values bound (or bound anew).
    void Reset() { sqlite3_reset(stmt_); }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqliteError(db_);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    double Real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string Text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs the statements; false with the reason.
inline bool SqliteExec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = fmt::format("sqlite: {}", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

}  // namespace glowshot::collector
