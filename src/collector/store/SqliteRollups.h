#pragma once
// The SQLite store's summaries, kept at insert in the writer's transaction so
// the dashboard reads thousands of rows instead of millions of records. Only
// records new to the store are added (a resent record changes nothing), and
// what is kept is defined by the records alone, whatever order they arrive
// in: sums by (app, day, version, os, A/B groups) of records and of level
// events, and one row per player, per player and day, per player and level
// and per session, each holding the earliest of what it keeps by the
// records' own time.
//
// The writer calls Add for each record it stored and Flush before its
// transaction (or savepoint) ends; Discard when it rolls back.
#include <sqlite3.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "collector/store/Figures.h"
#include "collector/wire/Record.h"

namespace glowshot::collector {

class SqliteRollups {
public:
    // The summaries' tables, made if missing.
    static const char* Schema();
    // A record's "ab_" groups as a JSON object, {"levelEndInterstitial":2}; {} for none.
    static std::string GroupsJson(const Record& r);

    explicit SqliteRollups(sqlite3* db) : db_(db) {}
    ~SqliteRollups();
    SqliteRollups(const SqliteRollups&) = delete;
    SqliteRollups& operator=(const SqliteRollups&) = delete;

    // A record the store did not hold before.
    void Add(const Record& r);
    // Writes what Add gathered, inside the caller's transaction; false with the reason.
    bool Flush(std::string& error);
    void Discard();

    // The queries, on a reader's connection.
    static TypeCounts Counts(sqlite3* db, const DayRange& range);
    static std::vector<AppSummary> Apps(sqlite3* db);
    static std::vector<DayActivity> Daily(sqlite3* db, const DayRange& range);
    static std::vector<ActiveDay> Active(sqlite3* db, const DayRange& range);
    static SessionFigures Sessions(sqlite3* db, const DayRange& range, const std::vector<int64_t>& edgesSeconds);
    static std::vector<LevelFigures> Funnel(sqlite3* db, const DayRange& range);
    static std::vector<LevelPlayers> LastLevels(sqlite3* db, const DayRange& range);
    static std::vector<Cohort> Retention(sqlite3* db, const DayRange& range);
    static AdFigures Ads(sqlite3* db, const DayRange& range);
    static std::vector<GroupFigures> AbTests(sqlite3* db, const DayRange& range);

private:
    // The columns every sum is split by: app, day, version, os, the A/B groups as a JSON object.
    using Cut = std::tuple<std::string, int64_t, std::string, std::string, std::string>;
    struct LevelSums {
        int64_t attempts = 0, clears = 0, fails = 0, reached = 0, cleared = 0;
    };
    struct DaySums {
        int64_t records = 0, sessions = 0, levelsCleared = 0, interstitials = 0, rewardedCompleted = 0;
    };
    // The earliest record of something (a player's install, a level's first start), and where its sum sits.
    struct Earliest {
        int64_t time = INT64_MAX;
        Cut cut;
        bool seen() const { return time != INT64_MAX; }
        void Offer(int64_t t, const Cut& c) {
            if (t < time) time = t, cut = c;
        }
    };
    struct PlayerChange {
        Earliest install;
        int64_t topLevel = 0;  // the highest level started; 0: none
    };
    struct LevelChange {
        Earliest start, clear;
    };
    struct SessionChange {
        std::string udid;
        int64_t first = INT64_MAX, last = INT64_MIN, day = 0;
        std::string version, os;
    };
    using Player = std::pair<std::string, std::string>;  // app, udid

    sqlite3_stmt* Statement(int index, const char* sql, std::string& error);
    bool LookUpPlayer(const Player& p, int64_t& id, std::string& error);
    bool MoveEarliest(int64_t player, int64_t level, const char* which, const Earliest& offered, int64_t LevelSums::*count,
                      std::string& error);

    sqlite3* db_;
    std::vector<sqlite3_stmt*> statements_;
    std::map<std::tuple<Cut, std::string, std::string, int64_t>, int64_t> types_;  // cut, type, ad, success
    std::map<std::pair<Cut, int64_t>, LevelSums> levels_;
    std::map<Player, PlayerChange> players_;
    std::map<std::tuple<Player, int64_t, std::string, std::string>, DaySums> days_;  // player, day, version, os
    std::map<std::pair<Player, int64_t>, LevelChange> playerLevels_;
    std::map<std::pair<Player, std::string>, std::pair<int64_t, int64_t>> groups_;  // test: earliest time, group
    std::map<std::pair<std::string, std::string>, SessionChange> sessions_;      // app, sid
};

}  // namespace glowshot::collector
