/*
 * Keeps summary tables of analytics records in SQLite and answers the dashboard's questions from
 * them. Add folds each record into in-memory maps without touching the database. Flush writes
 * those maps as upserts that merge with the stored rows, in an order that matters: players come
 * first, then each player's levels, which still change the level sums, then the sums and days,
 * then the return bits read back from both. The maps are emptied whether Flush succeeds or fails.
 * The static queries share no state with the writer and build their WHERE clauses from a DayRange
 * through two filters, one over sums and one over players.
 */
#include "collector/store/SqliteRollups.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "analytics/RecordWriter.h"
#include "analytics/WireNames.h"
#include "collector/store/RecordStore.h"
#include "collector/store/SqliteStatement.h"

// Sections: schema · gathering · writing · queries
namespace glowshot::collector {

namespace Wire = Zentrofa::Analytics::Wire;

namespace {

// ---- schema ----

constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS type_days (
  app_id TEXT NOT NULL, day INTEGER NOT NULL, version TEXT NOT NULL, os TEXT NOT NULL,
  ab TEXT NOT NULL,                -- the record's "ab_" groups as a JSON object, '{}' for none
  type TEXT NOT NULL, ad TEXT NOT NULL, success INTEGER NOT NULL,  -- success -1: no "Success"
  records INTEGER NOT NULL,
  PRIMARY KEY (app_id, day, version, os, ab, type, ad, success)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS level_days (
  app_id TEXT NOT NULL, day INTEGER NOT NULL, version TEXT NOT NULL, os TEXT NOT NULL, ab TEXT NOT NULL,
  level INTEGER NOT NULL,
  attempts INTEGER NOT NULL, clears INTEGER NOT NULL, fails INTEGER NOT NULL,  -- records
  reached INTEGER NOT NULL, cleared INTEGER NOT NULL,  -- players whose earliest start (clear) this is
  PRIMARY KEY (app_id, day, version, os, ab, level)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY, app_id TEXT NOT NULL, udid TEXT NOT NULL,
  install_time INTEGER, install_day INTEGER, install_version TEXT, install_os TEXT,  -- the earliest install
  top_level INTEGER NOT NULL DEFAULT 0,  -- the highest level started, 0: none
  returns INTEGER NOT NULL DEFAULT 0);   -- bit n: a session started n days after the install day (n = 0..30)
CREATE UNIQUE INDEX IF NOT EXISTS players_identity ON players(app_id, udid);
CREATE INDEX IF NOT EXISTS players_by_install ON players(app_id, install_day, install_version, install_os, top_level)
  WHERE install_day IS NOT NULL;
CREATE TABLE IF NOT EXISTS player_days (
  app_id TEXT NOT NULL, day INTEGER NOT NULL, player INTEGER NOT NULL, version TEXT NOT NULL, os TEXT NOT NULL,
  records INTEGER NOT NULL, sessions INTEGER NOT NULL,  -- sessions: "session_start" records
  levels_cleared INTEGER NOT NULL, interstitials INTEGER NOT NULL, rewarded_completed INTEGER NOT NULL,
  PRIMARY KEY (app_id, day, player, version, os)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS player_days_with_sessions ON player_days(player, day) WHERE sessions > 0;
CREATE TABLE IF NOT EXISTS player_levels (
  player INTEGER NOT NULL, level INTEGER NOT NULL,
  start_time INTEGER, start_day INTEGER, start_version TEXT, start_os TEXT, start_ab TEXT,  -- the earliest start
  clear_time INTEGER, clear_day INTEGER, clear_version TEXT, clear_os TEXT, clear_ab TEXT,  -- the earliest clear
  PRIMARY KEY (player, level)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS player_groups (
  player INTEGER NOT NULL, test TEXT NOT NULL, grp INTEGER NOT NULL,
  time INTEGER NOT NULL,  -- of the earliest record carrying the test: its group is the player's
  PRIMARY KEY (player, test)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS player_groups_by_group ON player_groups(test, grp, player);
CREATE TABLE IF NOT EXISTS sessions (
  app_id TEXT NOT NULL, sid TEXT NOT NULL, player INTEGER,
  day INTEGER NOT NULL,  -- of the earliest record
  version TEXT NOT NULL, os TEXT NOT NULL, first_time INTEGER NOT NULL, last_time INTEGER NOT NULL,
  PRIMARY KEY (app_id, sid)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sessions_by_day ON sessions(app_id, day, version, os, player, first_time, last_time);
)SQL";

// A query with the range's named parameters (:app, :from, …); those a statement does not hold are left out.
class Query : public SqliteStatement {
public:
    using SqliteStatement::SqliteStatement;
    // Binds every parameter the filters below may mention, whichever of them the statement uses.
    // The group's JSON path is built here, so a test called levelEndInterstitial is bound as
    // $.levelEndInterstitial.
    Query& BindRange(const DayRange& r) {
        Bind(":app", r.app).Bind(":from", r.fromDay).Bind(":to", r.toDay).Bind(":version", r.version).Bind(":os", r.os);
        Bind(":test", r.abTest).Bind(":abpath", "$." + r.abTest).Bind(":group", r.abGroup);
        return *this;
    }
};

// The filters of a range over a table of sums split by version, os and the records' groups.
std::string SumFilter(const DayRange& r) {
    // Both ends of the range are inclusive. An empty version, os or test means no condition on
    // that column, so the rows of all its values are summed together.
    std::string sql = "app_id = :app AND day BETWEEN :from AND :to";
    if (!r.version.empty()) sql += " AND version = :version";
    if (!r.os.empty()) sql += " AND os = :os";
    // Matches the group that the records themselves carried. Where the object lacks the test,
    // json_extract gives NULL, the comparison is not true and the row is left out.
    if (!r.abTest.empty()) sql += " AND json_extract(ab, :abpath) = :group";
    return sql;
}

// The same over rows of one player: the group is the player's.
std::string PlayerFilter(const DayRange& r, const std::string& prefix, const char* versionColumn = "version",
                         const char* osColumn = "os", const char* dayColumn = "day") {
    // The column names are parameters because the players table has install_day, install_version
    // and install_os where the per-day tables have day, version and os. A row whose day column is
    // NULL fails BETWEEN, so players without a known install drop out of queries by install day.
    std::string sql = fmt::format("{0}app_id = :app AND {0}{1} BETWEEN :from AND :to", prefix, dayColumn);
    if (!r.version.empty()) sql += fmt::format(" AND {}{} = :version", prefix, versionColumn);
    if (!r.os.empty()) sql += fmt::format(" AND {}{} = :os", prefix, osColumn);
    if (!r.abTest.empty()) {
        // A player belongs to the one group stored in player_groups, even for days on which their
        // records carried another group. The players table, recognised by the prefix "p.", calls
        // its key id and the other tables call it player. Rows with a NULL player match no group.
        sql += fmt::format(" AND {}{} IN (SELECT player FROM player_groups WHERE test = :test AND grp = :group)", prefix,
                           prefix == "p." ? "id" : "player");
    }
    return sql;
}

}  // namespace

// Each statement says IF NOT EXISTS, so running the text again leaves existing tables as they are.
// For the same reason, a changed column definition here reaches only databases that do not have
// the table yet.
const char* SqliteRollups::Schema() { return kSchema; }

// The text is part of the primary key of type_days and level_days and is compared as text, so its
// spelling has to stay stable: {"a":1} and {"a": 1} would be two separate rows for the same
// groups.
std::string SqliteRollups::GroupsJson(const Record& r) {
    std::string out = "{";
    for (const auto& [test, group] : r.ab) {
        // The opening brace is already one character, so a longer string means a pair has been
        // written and a comma is due.
        if (out.size() > 1) out += ',';
        Zentrofa::Analytics::RecordWriter::AppendString(out, test);
        out += fmt::format(":{}", group);
    }
    return out + '}';
}

// The connection is borrowed and stays open, but SQLite wants its statements finalized before it
// is closed, so this object has to go first. Slots that were never prepared hold null, which
// sqlite3_finalize accepts.
SqliteRollups::~SqliteRollups() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
}

// ---- gathering ----

void SqliteRollups::Add(const Record& r) {
    // The record's fields are views into its batch: the sums keep their own copies.
    const std::string app(r.appId), version(r.version), os(r.os), udid(r.udid);
    // The order of the fields is relied on in Flush, which picks them out by position: 0 app, 1
    // day, 2 version, 3 os, 4 groups.
    const Cut cut{app, r.day, version, os, GroupsJson(r)};
    // A missing success becomes -1, which keeps it apart from a recorded 0 in the key. The column
    // is part of the primary key and NOT NULL, so it could not hold a NULL instead.
    ++types_[{cut, std::string(r.type), std::string(r.ad), r.success.value_or(-1)}];
    // Starts count in ring 1 and clears in ring 3, so a level's records from other rings do not
    // raise its attempts or clears. They are still counted by type above. A failure counts in any
    // ring.
    const bool start = r.type == Wire::kLevelStart && r.ring == 1, clear = r.type == Wire::kLevelSuccess && r.ring == 3;
    const bool failed = r.type == Wire::kLevelFailed;
    // Tests whether a level is present, not its value, so a level of 0 gets sums too. The flags
    // are added as 0 or 1.
    if (r.level && (start || clear || failed)) {
        LevelSums& sums = levels_[{cut, *r.level}];
        sums.attempts += start;
        sums.clears += clear;
        sums.fails += failed;
    }
    if (!r.sid.empty()) {
        // A new entry starts with first at the largest and last at the smallest integer, so its
        // first record sets both. Day, version and os follow the earliest record, and the udid is
        // the first non-empty one gathered.
        SessionChange& s = sessions_[{app, std::string(r.sid)}];
        if (r.time < s.first) s.first = r.time, s.day = r.day, s.version = version, s.os = os;
        s.last = std::max(s.last, r.time);
        if (s.udid.empty()) s.udid = udid;
    }
    // Records without a udid have been counted by type, level and session at this point. They add
    // nothing to the per-player tables, and their groups are kept only in the sums' keys.
    if (r.udid.empty()) return;
    const Player player{app, udid};
    // The entry is made for any record with a udid, even one that changes nothing about the
    // player. Flush depends on this: each player in days_ is also in players_, and so has an id by
    // the time the return bits are worked out.
    PlayerChange& p = players_[player];
    if (r.type == Wire::kInstall) p.install.Offer(r.time, cut);
    if (r.level && start) p.topLevel = std::max(p.topLevel, *r.level);
    // The key includes version and os, so a player who updates during a day has two rows for it.
    // Queries that count players or days therefore need DISTINCT.
    DaySums& d = days_[{player, r.day, version, os}];
    ++d.records;
    d.sessions += r.type == Wire::kSessionStart;
    d.levelsCleared += clear && r.level;
    d.interstitials += r.type == Wire::kAdDisplayed && r.ad == Wire::kInterstitialAd;
    // Comparing the optional with 1 is false when it is empty, so a finished rewarded ad without a
    // success value does not count as completed.
    d.rewardedCompleted += r.type == Wire::kAdFinished && r.ad == Wire::kRewardedFinished && r.success == 1;
    if (r.level && start) playerLevels_[{player, *r.level}].start.Offer(r.time, cut);
    if (r.level && clear) playerLevels_[{player, *r.level}].clear.Offer(r.time, cut);
    for (const auto& [test, group] : r.ab) {
        // Keeps the group of the earliest record per test. With group 1 at time 50 and group 2 at
        // time 40, the entry ends as time 40, group 2, in either order of arrival. On equal times
        // the first one added stays.
        auto [it, fresh] = groups_.try_emplace({player, std::string(test)}, r.time, group);
        if (!fresh && r.time < it->second.first) it->second = {r.time, group};
    }
}

// Prepared statements are kept for the next batch. A new gathering map has to be cleared here as
// well, or sums from a rolled-back transaction would be written with the next one.
void SqliteRollups::Discard() {
    types_.clear();
    levels_.clear();
    players_.clear();
    days_.clear();
    playerLevels_.clear();
    groups_.clear();
    sessions_.clear();
}

// ---- writing ----

namespace {

void BindText(sqlite3_stmt* s, int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away before
    // the step. The data pointer of a std::string is not null, so an empty string is bound as
    // empty text and not as NULL, which the NOT NULL columns would refuse.
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Returns the prepared statement of a slot, preparing it on first use. The SQL is read only then,
// so a slot has to be given the same text on each call, and a new statement needs an index of its
// own: Flush and its helpers use 0 to 13.
sqlite3_stmt* SqliteRollups::Statement(int index, const char* sql, std::string& error) {
    if (statements_.size() <= static_cast<size_t>(index)) statements_.resize(static_cast<size_t>(index) + 1, nullptr);
    sqlite3_stmt*& s = statements_[static_cast<size_t>(index)];
    // On failure SQLite leaves the handle null, so the slot stays empty and the next call tries
    // again.
    if (!s && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        error = fmt::format("sqlite: {}", sqlite3_errmsg(db_));
        return nullptr;
    }
    return s;
}

namespace {

// Runs a bound statement to its end (or first row); false with the reason.
bool Run(sqlite3* db, sqlite3_stmt* s, std::string& error, bool* row = nullptr) {
    // After a row the statement is still active and its columns can be read, so the caller resets
    // it. After an error it is reset here, once the message has been taken.
    const int rc = sqlite3_step(s);
    if (row) *row = rc == SQLITE_ROW;
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    error = fmt::format("sqlite: {}", sqlite3_errmsg(db));
    sqlite3_reset(s);
    return false;
}

}  // namespace

// Finds the id of an (app, udid) pair or inserts the player. A new row has just its identity; the
// top level and return bits start at the table's default of 0 and the install columns at NULL.
bool SqliteRollups::LookUpPlayer(const Player& p, int64_t& id, std::string& error) {
    sqlite3_stmt* find = Statement(0, "SELECT id FROM players WHERE app_id = ?1 AND udid = ?2", error);
    sqlite3_stmt* add = Statement(1, "INSERT INTO players (app_id, udid) VALUES (?1, ?2)", error);
    if (!find || !add) return false;
    BindText(find, 1, p.first);
    BindText(find, 2, p.second);
    bool row = false;
    if (!Run(db_, find, error, &row)) return false;
    if (row) {
        // The id is read before the reset, which ends access to the row.
        id = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
        return true;
    }
    sqlite3_reset(find);
    BindText(add, 1, p.first);
    BindText(add, 2, p.second);
    if (!Run(db_, add, error)) return false;
    sqlite3_reset(add);
    // The id column is the table's INTEGER PRIMARY KEY, so it is the rowid that the insert has
    // just been given.
    id = sqlite3_last_insert_rowid(db_);
    return true;
}

// The player's earliest start (or clear) of a level moves to the offered record when that is earlier:
// the level's count of players leaves the old record's sums and joins the new one's.
bool SqliteRollups::MoveEarliest(int64_t player, int64_t level, const char* which, const Earliest& offered,
                                 int64_t LevelSums::*count, std::string& error) {
    // Picks the statement slots. The column prefix differs between starts and clears, so each has
    // its own pair: 2 and 4 for starts, 3 and 5 for clears.
    const bool start = std::string_view(which) == "start";
    const std::string read = fmt::format(
        "SELECT {0}_time, {0}_day, {0}_version, {0}_os, {0}_ab FROM player_levels WHERE player = ?1 AND level = ?2", which);
    const std::string write = fmt::format(
        "INSERT INTO player_levels (player, level, {0}_time, {0}_day, {0}_version, {0}_os, {0}_ab) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (player, level) DO UPDATE SET {0}_time = ?3, {0}_day = ?4, "
        "{0}_version = ?5, {0}_os = ?6, {0}_ab = ?7",
        which);
    sqlite3_stmt* r = Statement(start ? 2 : 3, read.c_str(), error);
    sqlite3_stmt* w = Statement(start ? 4 : 5, write.c_str(), error);
    if (!r || !w) return false;
    sqlite3_bind_int64(r, 1, player);
    sqlite3_bind_int64(r, 2, level);
    bool row = false;
    if (!Run(db_, r, error, &row)) return false;
    // A row can exist with this half still NULL, for example when the clear of a level was stored
    // before its start. That counts as having no earlier record, so nothing is taken away from any
    // sum.
    const bool had = row && sqlite3_column_type(r, 0) != SQLITE_NULL;
    // An equal time keeps the stored record, so nothing is moved.
    if (had && sqlite3_column_int64(r, 0) <= offered.time) {
        sqlite3_reset(r);
        return true;
    }
    if (had) {
        auto text = [&](int c) {
            // Copies the text, because the column's memory belongs to the statement and is gone
            // after the reset below. The pointer is fetched before the length so that the length
            // is that of the same UTF-8 text.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(r, c));
            return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(r, c))) : std::string();
        };
        // The app is not stored in player_levels and is taken from the offered record, since a
        // player's identity includes the app and both records therefore share it.
        const Cut old{std::get<0>(offered.cut), sqlite3_column_int64(r, 1), text(2), text(3), text(4)};
        // Moves one player between sums. If the stored start has time 100 on day 5 and time 90 on
        // day 4 is offered, the change for day 5 gets reached -1 and that for day 4 gets +1. These
        // are changes to be added to stored totals, so a negative value is expected here.
        levels_[{old, level}].*count -= 1;
    }
    sqlite3_reset(r);
    levels_[{offered.cut, level}].*count += 1;
    const auto& [app, day, version, os, ab] = offered.cut;
    sqlite3_bind_int64(w, 1, player);
    sqlite3_bind_int64(w, 2, level);
    sqlite3_bind_int64(w, 3, offered.time);
    sqlite3_bind_int64(w, 4, day);
    BindText(w, 5, version);
    BindText(w, 6, os);
    BindText(w, 7, ab);
    // The upsert sets just the columns of this half. The other half of the row keeps its values,
    // or stays NULL in a new row.
    if (!Run(db_, w, error)) return false;
    sqlite3_reset(w);
    return true;
}

// Writes each map in turn and stops at the first failure. Rows written before that stay in the
// open transaction while the gathered sums are gone, so after false the caller has to roll back; a
// second Flush would write nothing.
bool SqliteRollups::Flush(std::string& error) {
    // Empties the maps on each way out, including the early returns. After a success this also
    // keeps the next Flush from adding the same sums again.
    struct Clear {
        SqliteRollups& r;
        ~Clear() { r.Discard(); }
    } clear{*this};
    // The players' ids, made for new players.
    std::map<Player, int64_t> ids;
    // Looks a player up in the database once per flush and answers from the map after that.
    // Several of the maps below hold the same players.
    auto idOf = [&](const Player& p, int64_t& id) {
        if (auto it = ids.find(p); it != ids.end()) return id = it->second, true;
        if (!LookUpPlayer(p, id, error)) return false;
        ids.emplace(p, id);
        return true;
    };
    int64_t id = 0;
    for (const auto& [player, change] : players_) {
        if (!idOf(player, id)) return false;
        // SQLite evaluates the right-hand sides against the old row, so the four CASE tests all
        // compare with the install time before the update. They switch together, and the install
        // columns come from one record. The two-argument MAX only lets the top level rise.
        sqlite3_stmt* s = Statement(6,
            "UPDATE players SET top_level = MAX(top_level, ?2), "
            "install_day = CASE WHEN ?3 IS NOT NULL AND (install_time IS NULL OR ?3 < install_time) THEN ?4 ELSE install_day END, "
            "install_version = CASE WHEN ?3 IS NOT NULL AND (install_time IS NULL OR ?3 < install_time) THEN ?5 ELSE install_version END, "
            "install_os = CASE WHEN ?3 IS NOT NULL AND (install_time IS NULL OR ?3 < install_time) THEN ?6 ELSE install_os END, "
            "install_time = CASE WHEN ?3 IS NOT NULL AND (install_time IS NULL OR ?3 < install_time) THEN ?3 ELSE install_time END "
            "WHERE id = ?1", error);
        if (!s) return false;
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int64(s, 2, change.topLevel);
        if (change.install.seen()) {
            sqlite3_bind_int64(s, 3, change.install.time);
            sqlite3_bind_int64(s, 4, std::get<1>(change.install.cut));
            BindText(s, 5, std::get<2>(change.install.cut));
            BindText(s, 6, std::get<3>(change.install.cut));
        } else {
            // Bindings survive a reset, so without these nulls the install of the player before
            // would be written to this one. A NULL ?3 makes the CASE expressions keep the old
            // values.
            for (int i = 3; i <= 6; ++i) sqlite3_bind_null(s, i);
        }
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    // Has to run before levels_ is written below, because MoveEarliest puts its changes to reached
    // and cleared into that map.
    for (const auto& [key, change] : playerLevels_) {
        if (!idOf(key.first, id)) return false;
        if (change.start.seen() && !MoveEarliest(id, key.second, "start", change.start, &LevelSums::reached, error)) return false;
        if (change.clear.seen() && !MoveEarliest(id, key.second, "clear", change.clear, &LevelSums::cleared, error)) return false;
    }
    for (const auto& [key, n] : types_) {
        // Adds to the stored count when the key exists: 5 records stored and 3 gathered give 8.
        // The key columns bound here are those of the table's primary key.
        sqlite3_stmt* s = Statement(7,
            "INSERT INTO type_days (app_id, day, version, os, ab, type, ad, success, records) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
            "ON CONFLICT DO UPDATE SET records = records + excluded.records", error);
        if (!s) return false;
        const auto& [cut, type, ad, success] = key;
        BindText(s, 1, std::get<0>(cut));
        sqlite3_bind_int64(s, 2, std::get<1>(cut));
        BindText(s, 3, std::get<2>(cut));
        BindText(s, 4, std::get<3>(cut));
        BindText(s, 5, std::get<4>(cut));
        BindText(s, 6, type);
        BindText(s, 7, ad);
        sqlite3_bind_int64(s, 8, success);
        sqlite3_bind_int64(s, 9, n);
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    for (const auto& [key, sums] : levels_) {
        // The counts are added as signed changes. An entry made only by a moved start has attempts
        // 0 and reached -1, which lowers the stored row and leaves its other counts alone.
        sqlite3_stmt* s = Statement(8,
            "INSERT INTO level_days (app_id, day, version, os, ab, level, attempts, clears, fails, reached, cleared) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT DO UPDATE SET attempts = attempts + excluded.attempts, "
            "clears = clears + excluded.clears, fails = fails + excluded.fails, reached = reached + excluded.reached, "
            "cleared = cleared + excluded.cleared", error);
        if (!s) return false;
        const Cut& cut = key.first;
        BindText(s, 1, std::get<0>(cut));
        sqlite3_bind_int64(s, 2, std::get<1>(cut));
        BindText(s, 3, std::get<2>(cut));
        BindText(s, 4, std::get<3>(cut));
        BindText(s, 5, std::get<4>(cut));
        sqlite3_bind_int64(s, 6, key.second);
        sqlite3_bind_int64(s, 7, sums.attempts);
        sqlite3_bind_int64(s, 8, sums.clears);
        sqlite3_bind_int64(s, 9, sums.fails);
        sqlite3_bind_int64(s, 10, sums.reached);
        sqlite3_bind_int64(s, 11, sums.cleared);
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    // Has to be written before the return bits, which are worked out from the stored rows of
    // player_days.
    for (const auto& [key, sums] : days_) {
        const auto& [player, day, version, os] = key;
        if (!idOf(player, id)) return false;
        sqlite3_stmt* s = Statement(9,
            "INSERT INTO player_days (app_id, day, player, version, os, records, sessions, levels_cleared, interstitials, "
            "rewarded_completed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT DO UPDATE SET "
            "records = records + excluded.records, sessions = sessions + excluded.sessions, "
            "levels_cleared = levels_cleared + excluded.levels_cleared, interstitials = interstitials + excluded.interstitials, "
            "rewarded_completed = rewarded_completed + excluded.rewarded_completed", error);
        if (!s) return false;
        BindText(s, 1, player.first);
        sqlite3_bind_int64(s, 2, day);
        sqlite3_bind_int64(s, 3, id);
        BindText(s, 4, version);
        BindText(s, 5, os);
        sqlite3_bind_int64(s, 6, sums.records);
        sqlite3_bind_int64(s, 7, sums.sessions);
        sqlite3_bind_int64(s, 8, sums.levelsCleared);
        sqlite3_bind_int64(s, 9, sums.interstitials);
        sqlite3_bind_int64(s, 10, sums.rewardedCompleted);
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    // The players' days back after their install, kept as bits: for those with a new session day or install.
    std::set<int64_t> returned;
    for (const auto& [player, change] : players_) {
        // An install in this batch may have moved the install day, which shifts the bit of each
        // session day, including days stored long ago.
        if (change.install.seen()) returned.insert(ids.at(player));
    }
    for (const auto& [key, sums] : days_) {
        // The lookup with at relies on the first loop having put an id in the map for each
        // gathered player.
        if (sums.sessions > 0) returned.insert(ids.at(std::get<0>(key)));
    }
    for (const int64_t player : returned) {
        // The bits are worked out anew from the stored days instead of being added to, as an
        // earlier install can make old bits wrong. Without an install day the BETWEEN is not true,
        // no row comes back and the bits are 0.
        sqlite3_stmt* days = Statement(12,
            "SELECT d.day - p.install_day FROM players p JOIN player_days d ON d.player = p.id AND d.sessions > 0 "
            "AND d.day BETWEEN p.install_day AND p.install_day + 30 WHERE p.id = ?1", error);
        sqlite3_stmt* set = Statement(13, "UPDATE players SET returns = ?2 WHERE id = ?1", error);
        if (!days || !set) return false;
        sqlite3_bind_int64(days, 1, player);
        // An install on day 100 with sessions on days 100, 101 and 107 gives the differences 0, 1
        // and 7, so the bits are 1 + 2 + 128 = 131. Two rows for one day, from two versions, set
        // the same bit twice without harm.
        int64_t bits = 0;
        int rc;
        while ((rc = sqlite3_step(days)) == SQLITE_ROW) bits |= int64_t{1} << sqlite3_column_int64(days, 0);
        sqlite3_reset(days);
        if (rc != SQLITE_DONE) {
            error = fmt::format("sqlite: {}", sqlite3_errmsg(db_));
            return false;
        }
        sqlite3_bind_int64(set, 1, player);
        sqlite3_bind_int64(set, 2, bits);
        if (!Run(db_, set, error)) return false;
        sqlite3_reset(set);
    }
    for (const auto& [key, earliest] : groups_) {
        if (!idOf(key.first, id)) return false;
        // The stored group gives way just to an earlier record. When the times are equal or the
        // new one is later, the WHERE turns the upsert into no change, which still counts as
        // success.
        sqlite3_stmt* s = Statement(10,
            "INSERT INTO player_groups (player, test, grp, time) VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE SET "
            "grp = excluded.grp, time = excluded.time WHERE excluded.time < time", error);
        if (!s) return false;
        sqlite3_bind_int64(s, 1, id);
        BindText(s, 2, key.second);
        sqlite3_bind_int64(s, 3, earliest.second);
        sqlite3_bind_int64(s, 4, earliest.first);
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    for (const auto& [key, session] : sessions_) {
        // A session may have no known player yet. It is stored with NULL, and a later batch that
        // carries a udid fills it in.
        bool player = !session.udid.empty();
        if (player && !idOf({key.first, session.udid}, id)) return false;
        // Widens the stored session. With 100 to 400 stored and 50 to 200 gathered, it becomes 50
        // to 400 and takes day, version and os from the new batch, which starts earlier. A player
        // once stored is kept.
        sqlite3_stmt* s = Statement(11,
            "INSERT INTO sessions (app_id, sid, player, day, version, os, first_time, last_time) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO UPDATE SET "
            "player = COALESCE(player, excluded.player), "
            "day = CASE WHEN excluded.first_time < first_time THEN excluded.day ELSE day END, "
            "version = CASE WHEN excluded.first_time < first_time THEN excluded.version ELSE version END, "
            "os = CASE WHEN excluded.first_time < first_time THEN excluded.os ELSE os END, "
            "first_time = MIN(first_time, excluded.first_time), last_time = MAX(last_time, excluded.last_time)", error);
        if (!s) return false;
        BindText(s, 1, key.first);
        BindText(s, 2, key.second);
        if (player) sqlite3_bind_int64(s, 3, id);
        else sqlite3_bind_null(s, 3);
        sqlite3_bind_int64(s, 4, session.day);
        BindText(s, 5, session.version);
        BindText(s, 6, session.os);
        sqlite3_bind_int64(s, 7, session.first);
        sqlite3_bind_int64(s, 8, session.last);
        if (!Run(db_, s, error)) return false;
        sqlite3_reset(s);
    }
    return true;
}

// ---- queries ----

TypeCounts SqliteRollups::Counts(sqlite3* db, const DayRange& range) {
    Query q(db, "SELECT type, SUM(records) FROM type_days WHERE " + SumFilter(range) + " GROUP BY type");
    q.BindRange(range);
    TypeCounts counts;
    while (q.Step()) counts[q.Text(0)] = q.Int(1);
    return counts;
}

std::vector<AppSummary> SqliteRollups::Apps(sqlite3* db) {
    // The apps with the most records come first, and equal counts are ordered by app id. The days
    // are the first and last with any record.
    Query q(db, "SELECT app_id, SUM(records), MIN(day), MAX(day) FROM type_days GROUP BY app_id ORDER BY 2 DESC, 1");
    std::vector<AppSummary> apps;
    while (q.Step()) apps.push_back({q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
    return apps;
}

// Merges three separate queries by day. A day found by just one of them still gets an entry, a day
// found by none is missing from the result, and the map puts the days in order.
std::vector<DayActivity> SqliteRollups::Daily(sqlite3* db, const DayRange& range) {
    std::map<int64_t, DayActivity> days;
    auto at = [&](int64_t day) -> DayActivity& {
        DayActivity& d = days[day];
        d.day = day;
        return d;
    };
    // Installs by the records; with a group chosen, those of the group's players.
    std::string installs = "SELECT day, SUM(records) FROM type_days WHERE " + SumFilter(range) + " AND type = 'install' GROUP BY day";
    Query i(db, installs);
    i.BindRange(range);
    while (i.Step()) at(i.Int(0)).installs = i.Int(1);
    // A session lies on the day of its earliest record, so one that runs past midnight is counted
    // once, on the day it began.
    Query s(db, "SELECT day, COUNT(*) FROM sessions WHERE " + PlayerFilter(range, "") + " GROUP BY day");
    s.BindRange(range);
    while (s.Step()) at(s.Int(0)).sessions = s.Int(1);
    // Any record makes a player active on a day, with or without a session. DISTINCT is needed
    // because a change of version or os gives the player a second row for that day.
    Query p(db, "SELECT day, COUNT(DISTINCT player) FROM player_days WHERE " + PlayerFilter(range, "") + " GROUP BY day");
    p.BindRange(range);
    while (p.Step()) at(p.Int(0)).players = p.Int(1);
    std::vector<DayActivity> out;
    for (const auto& [day, d] : days) out.push_back(d);
    return out;
}

std::vector<ActiveDay> SqliteRollups::Active(sqlite3* db, const DayRange& range) {
    DayRange wide = range;
    wide.fromDay = range.fromDay - 29;  // a month's window ends on the range's first day
    // For a range starting on day 100 this reads from day 71, and days 71 to 100 are the 30 days
    // of the first window. The widened range has to be the one bound, while ActiveOf gets the
    // original to know which days were asked for.
    Query q(db, "SELECT DISTINCT player, day FROM player_days WHERE " + PlayerFilter(wide, "") + " ORDER BY player, day");
    q.BindRange(wide);
    std::vector<std::pair<uint64_t, int64_t>> playerDays;
    while (q.Step()) playerDays.emplace_back(static_cast<uint64_t>(q.Int(0)), q.Int(1));
    return ActiveOf(range, playerDays);
}

// A session's length is the time between its first and last record, so a session of one record has
// length 0. The number of player days is worked out beside the lengths.
SessionFigures SqliteRollups::Sessions(sqlite3* db, const DayRange& range, const std::vector<int64_t>& edgesSeconds) {
    Query q(db, "SELECT last_time - first_time, player, day FROM sessions WHERE " + PlayerFilter(range, ""));
    q.BindRange(range);
    std::vector<int64_t> lengths;
    std::vector<std::pair<int64_t, int64_t>> playerDays;
    while (q.Step()) {
        lengths.push_back(q.Int(0));
        playerDays.emplace_back(q.Int(1), q.Int(2));
    }
    std::sort(playerDays.begin(), playerDays.end());
    // Sorting first puts equal pairs side by side, which is what std::unique needs. The pairs (7,
    // 100), (7, 100) and (7, 101) give 2. Just the count is used; the tail of the vector is left
    // as it is.
    const int64_t distinct = std::unique(playerDays.begin(), playerDays.end()) - playerDays.begin();
    return SessionsOf(std::move(lengths), distinct, edgesSeconds);
}

std::vector<LevelFigures> SqliteRollups::Funnel(sqlite3* db, const DayRange& range) {
    // Reached and cleared count a player once, on the day of their earliest start or clear, while
    // attempts, clears and fails count records. A player who starts a level on days 10 and 11 adds
    // an attempt to both days but is reached on day 10, so a range of day 11 alone shows 1 attempt
    // and 0 reached.
    Query q(db, "SELECT level, SUM(reached), SUM(cleared), SUM(attempts), SUM(clears), SUM(fails) FROM level_days WHERE " +
                    SumFilter(range) + " GROUP BY level HAVING SUM(reached) + SUM(attempts) + SUM(clears) + SUM(fails) > 0 "
                    "ORDER BY level");
    q.BindRange(range);
    // The values fill the struct by position, so the order of the selected columns is tied to the
    // order of its fields.
    std::vector<LevelFigures> levels;
    while (q.Step()) levels.push_back({q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5)});
    return levels;
}

std::vector<LevelPlayers> SqliteRollups::LastLevels(sqlite3* db, const DayRange& range) {
    // The range chooses players by install day, not by when they played. The top level is the
    // highest they have started so far, even after the range's end, and players who have started
    // none are left out.
    Query q(db, "SELECT p.top_level, COUNT(*) FROM players p WHERE " +
                    PlayerFilter(range, "p.", "install_version", "install_os", "install_day") +
                    " AND p.top_level > 0 GROUP BY p.top_level ORDER BY p.top_level");
    q.BindRange(range);
    std::vector<LevelPlayers> out;
    while (q.Step()) out.push_back({q.Int(0), q.Int(1)});
    return out;
}

namespace {

// Per install day (and group, when `groups`): installs, and the players with a session n days later.
static_assert(kRetentionDays == 30, "players.returns holds 31 days: the SQL above says 30");
// Per install day (and group, when `groups`): installs, and the players with a session n days later.
static_assert(kRetentionDays == 30, "players.returns holds 31 days: the SQL above says 30");
// Hands its results to row as (test, group, install day, n, players). For each cohort, n = -1
// comes first with the number of installs, followed by n = 0 to 30 with the players who had a
// session n days after installing.
template <class Row>
void CohortRows(sqlite3* db, const DayRange& range, bool groups, Row&& row) {
    const std::string cohort = PlayerFilter(range, "p.", "install_version", "install_os", "install_day");
    // Without groups, constants stand in for test and group so that the column numbers below are
    // the same in both forms. With groups, the join gives one row per test of a player, so someone
    // in two tests is counted in a cohort of each.
    Query q(db, std::string("SELECT ") + (groups ? "g.test, g.grp, " : "'', 0, ") + "p.install_day, p.returns FROM players p" +
                    (groups ? " JOIN player_groups g ON g.player = p.id" : "") + " WHERE " + cohort);
    q.BindRange(range);
    std::map<std::tuple<std::string, int64_t, int64_t>, std::vector<int64_t>> cohorts;  // the last count: installs
    while (q.Step()) {
        // The vector has 32 places: 0 to 30 for the days after install and 31 for the installs.
        auto& c = cohorts.try_emplace({q.Text(0), q.Int(1), q.Int(2)}, std::vector<int64_t>(kRetentionDays + 2, 0)).first->second;
        ++c.back();
        const int64_t returns = q.Int(3);
        // Takes the bits apart again: a value of 131 adds 1 to days 0, 1 and 7.
        for (int n = 0; n <= kRetentionDays; ++n) c[static_cast<size_t>(n)] += (returns >> n) & 1;
    }
    for (const auto& [key, c] : cohorts) {
        const auto& [test, group, day] = key;
        row(test, group, day, -1, c.back());
        for (int n = 0; n <= kRetentionDays; ++n) row(test, group, day, n, c[static_cast<size_t>(n)]);
    }
}

}  // namespace

namespace {

// Finds a day's cohort or appends one with zero counts. Appending can move the vector's elements,
// so the returned reference is good only until the next call on the same vector.
Cohort& CohortOf(std::vector<Cohort>& cohorts, int64_t day) {
    auto it = std::find_if(cohorts.begin(), cohorts.end(), [&](const Cohort& c) { return c.day == day; });
    if (it != cohorts.end()) return *it;
    cohorts.push_back({day, 0, std::vector<int64_t>(kRetentionDays + 1, 0)});
    return cohorts.back();
}

}  // namespace

// A cohort exists for each day with a known install in the range. Its returned[n] is a plain count
// and is 0 both when nobody came back on day n and when that day has not come yet.
std::vector<Cohort> SqliteRollups::Retention(sqlite3* db, const DayRange& range) {
    std::vector<Cohort> cohorts;
    CohortRows(db, range, false, [&](const std::string&, int64_t, int64_t day, int64_t n, int64_t players) {
        Cohort& c = CohortOf(cohorts, day);
        if (n < 0) c.installs = players;
        else c.returned[static_cast<size_t>(n)] = players;
    });
    std::sort(cohorts.begin(), cohorts.end(), [](const Cohort& a, const Cohort& b) { return a.day < b.day; });
    return cohorts;
}

AdFigures SqliteRollups::Ads(sqlite3* db, const DayRange& range) {
    // Collects the eight counts in one pass over the matching rows. SQLite compares this text by
    // case, so the spellings have to match what the records carry: 'INTERSTITIAL' for a displayed
    // ad, 'Interstitial' for a finished one. COALESCE turns the NULL of a sum over no rows into 0.
    Query q(db,
            "SELECT COALESCE(SUM(CASE WHEN type = 'ad_displayed' AND ad = 'INTERSTITIAL' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'AdFinished' AND ad = 'Interstitial' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'ad_displayed' AND ad = 'REWARDED' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'AdFinished' AND ad = 'Rewarded' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'AdFinished' AND ad = 'Rewarded' AND success = 1 THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'ad_displayed' AND ad = 'BANNER' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'BannerClicked' THEN records END), 0), "
            "COALESCE(SUM(CASE WHEN type = 'level_resumed' THEN records END), 0) FROM type_days WHERE " +
                SumFilter(range) + " AND type IN ('ad_displayed', 'AdFinished', 'BannerClicked', 'level_resumed')");
    q.BindRange(range);
    // An aggregate without GROUP BY gives exactly one row, even when nothing matches, so a single
    // step is enough.
    q.Step();
    AdFigures f{q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5), q.Int(6), q.Int(7), 0};
    // A player active on 3 days counts 3 times here. The subquery removes the duplicate rows from
    // different versions or os, since COUNT(DISTINCT) takes one column and not the pair. A chosen
    // group means the player's stored group here, but the records' own groups in the counts above.
    Query d(db, "SELECT COUNT(*) FROM (SELECT DISTINCT player, day FROM player_days WHERE " + PlayerFilter(range, "") + ")");
    d.BindRange(range);
    d.Step();
    f.playerDays = d.Int(0);
    return f;
}

// Combines two sets of players per group: those active in the range, for the sums, and those who
// installed in it, for the cohorts. A player who installed earlier but played in the range is in
// the first and not in the second.
std::vector<GroupFigures> SqliteRollups::AbTests(sqlite3* db, const DayRange& range) {
    std::vector<GroupFigures> groups;
    auto groupOf = [&](const std::string& test, int64_t grp) -> GroupFigures& { return GroupIn(groups, test, grp); };
    // Each player's totals in the range, summed here: grouping 100,000s of rows in SQL builds a temporary tree.
    std::unordered_map<int64_t, std::array<int64_t, 3>> totals;
    {
        Query q(db, "SELECT player, levels_cleared, interstitials, rewarded_completed FROM player_days WHERE " + PlayerFilter(range, ""));
        q.BindRange(range);
        while (q.Step()) {
            auto& t = totals[q.Int(0)];
            t[0] += q.Int(1), t[1] += q.Int(2), t[2] += q.Int(3);
        }
    }
    // With a test chosen, the totals already hold just the players of the chosen group, and this
    // condition keeps their other tests out of the result.
    Query g(db, std::string("SELECT player, test, grp FROM player_groups") + (range.abTest.empty() ? "" : " WHERE test = :test"));
    g.BindRange(range);
    while (g.Step()) {
        const auto t = totals.find(g.Int(0));
        // Players without a record in the range do not count as players of the group. Active
        // players whose totals are 0 do, and they lower the averages.
        if (t == totals.end()) continue;
        GroupFigures& f = groupOf(g.Text(1), g.Int(2));
        ++f.players;
        for (auto [sums, value] : {std::pair{&f.levelsCleared, t->second[0]}, std::pair{&f.interstitials, t->second[1]},
                                   std::pair{&f.rewardedCompleted, t->second[2]}}) {
            // Sum and sum of squares are enough to get mean and variance later without keeping the
            // players' values. For the values 1 and 3 they are 4 and 10, so the mean is 2 and the
            // variance 10 / 2 - 2 * 2 = 1.
            sums->sum += static_cast<double>(value);
            sums->squares += static_cast<double>(value) * static_cast<double>(value);
        }
    }
    CohortRows(db, range, true, [&](const std::string& test, int64_t grp, int64_t day, int64_t n, int64_t players) {
        // The filter in CohortRows chooses the players, but its join still brings in each test
        // they belong to, so the other tests are dropped here.
        if (!range.abTest.empty() && test != range.abTest) return;
        Cohort& c = CohortOf(groupOf(test, grp).cohorts, day);
        if (n < 0) c.installs = players;
        else c.returned[static_cast<size_t>(n)] = players;
    });
    SortGroups(groups);
    return groups;
}

}  // namespace glowshot::collector
