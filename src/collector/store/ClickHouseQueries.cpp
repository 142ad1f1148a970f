// ClickHouseStore's queries, over the summaries (ClickHouseSummaries.cpp):
// sums of records by day and their cuts, a player's days, and the earliest
// of a player's install, level starts and clears, groups and a session's
// records, merged here (argMinMerge) as ClickHouse may not have folded them.
// Only "last records" and a session's counts read the records themselves.
//
// Sections: pieces · figures
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <map>

#include "collector/store/ClickHouseStore.h"
#include "collector/store/ClickHouseText.h"
#include "collector/wire/Days.h"

namespace glowshot::collector {

namespace {

// ---- pieces ----

std::string DateLiteral(int64_t day) { return fmt::format("toDate('{}')", DateText(std::clamp<int64_t>(day, 0, 49709))); }

template <class F>
void EachRow(const std::string& answer, F&& f) {
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        if (end > start) f(nlohmann::json::parse(answer.begin() + static_cast<std::ptrdiff_t>(start),
                                                 answer.begin() + static_cast<std::ptrdiff_t>(end)));
        start = end + 1;
    }
}

int64_t Int(const nlohmann::json& row, const char* key) { return row.at(key).get<int64_t>(); }
double Real(const nlohmann::json& row, const char* key) { return row.at(key).get<double>(); }
std::string Text(const nlohmann::json& row, const char* key) { return row.at(key).get<std::string>(); }

// A test's group in a pair of arrays, -1 without it.
std::string GroupOf(const std::string& quotedTest, const std::string& tests = "ab_tests", const std::string& groups = "ab_groups") {
    return fmt::format("if(has({1}, {0}), {2}[indexOf({1}, {0})], -1)", quotedTest, tests, groups);
}

// The range, version and os filters on the day, version and os of a summary's earliest record (fd, fv, fo).
std::string FirstFilter(const DayRange& range) {
    std::string sql = fmt::format("fd BETWEEN {} AND {}", DateLiteral(range.fromDay), DateLiteral(range.toDay));
    if (!range.version.empty()) sql += " AND fv = " + ClickHouseStore::Quote(range.version);
    if (!range.os.empty()) sql += " AND fo = " + ClickHouseStore::Quote(range.os);
    return sql;
}

// The earliest record's day, version and os over rows of one key not merged yet (ReplacingMergeTree's).
std::string Earliest(const DayRange& range) {
    std::string sql = "argMin(first_day, first_time) AS fd";
    if (!range.version.empty()) sql += ", argMin(first_version, first_time) AS fv";
    if (!range.os.empty()) sql += ", argMin(first_os, first_time) AS fo";
    return sql;
}

}  // namespace

std::string ClickHouseStore::RangeFilter(const DayRange& range) const {
    return fmt::format("app_id = {} AND day BETWEEN {} AND {}", Quote(range.app), DateLiteral(range.fromDay),
                       DateLiteral(range.toDay));
}

// The range and the filters on rows cut by the records' version, os and groups (records, type_days).
std::string ClickHouseStore::RecordFilter(const DayRange& range) const {
    std::string sql = RangeFilter(range);
    if (!range.version.empty()) sql += " AND version = " + Quote(range.version);
    if (!range.os.empty()) sql += " AND os = " + Quote(range.os);
    if (!range.abTest.empty()) sql += fmt::format(" AND {} = {}", GroupOf(Quote(range.abTest)), range.abGroup);
    return sql;
}

// The players of the chosen group (their earliest record carrying the test), as a condition on `player`; "1" without one.
std::string ClickHouseStore::GroupPlayers(const DayRange& range, const std::string& column) const {
    if (range.abTest.empty()) return "1";
    return fmt::format("{} IN (SELECT player FROM (SELECT player, argMin(grp, first_time) AS g FROM {}.player_groups WHERE "
                       "app_id = {} AND test = {} GROUP BY player) WHERE g = {})",
                       column, endpoint_.database, Quote(range.app), Quote(range.abTest), range.abGroup);
}

// The range and the filters over player_days, the group being the player's.
std::string ClickHouseStore::PlayerFilter(const DayRange& range) const {
    std::string sql = RangeFilter(range);
    if (!range.version.empty()) sql += " AND version = " + Quote(range.version);
    if (!range.os.empty()) sql += " AND os = " + Quote(range.os);
    if (!range.abTest.empty()) sql += " AND " + GroupPlayers(range);
    return sql;
}

std::string ClickHouseStore::Summary(const char* name) const { return endpoint_.database + "." + name; }

// A query run beside the caller's next ones (each on its own connection): a panel's queries take the longest one's time.
std::future<std::string> ClickHouseStore::SelectSoon(std::string query) {
    return std::async(std::launch::async, [this, query = std::move(query)] { return Select(query); });
}

// ---- figures ----

TypeCounts ClickHouseStore::Counts(const CountFilter& filter) {
    TypeCounts counts;
    // One session's (a few records), and on a cluster every count, read as stored: a record resent through a
    // second collector while ZooKeeper is lost can reach the summaries twice (its first copy not yet visible
    // to the look-up), and these counts are what the collector answers for what it holds.
    if (filter.sid || !endpoint_.cluster.empty()) {
        std::string where = filter.range ? RecordFilter(*filter.range) : "1";
        if (filter.sid) where += " AND sid = " + Quote(*filter.sid);
        if (filter.app && !filter.range) where += " AND app_id = " + Quote(*filter.app);
        EachRow(Select(fmt::format("SELECT type, uniqExact(rid_high, rid_low) AS n FROM {} WHERE {} GROUP BY type", Table(), where)),
                [&](const nlohmann::json& row) { counts[Text(row, "type")] = Int(row, "n"); });
        return counts;
    }
    std::string where = filter.range ? RecordFilter(*filter.range) : "1";
    if (filter.app && !filter.range) where += " AND app_id = " + Quote(*filter.app);
    EachRow(Select(fmt::format("SELECT type, sum(records) AS n FROM {} WHERE {} GROUP BY type HAVING n != 0",
                               Summary("type_days"), where)),
            [&](const nlohmann::json& row) { counts[Text(row, "type")] = Int(row, "n"); });
    return counts;
}

std::vector<AppSummary> ClickHouseStore::Apps() {
    std::vector<AppSummary> apps;
    EachRow(Select(fmt::format("SELECT app_id, sum(records) AS n, toUInt16(min(day)) AS first, toUInt16(max(day)) AS last "
                               "FROM {} GROUP BY app_id HAVING n != 0 ORDER BY n DESC, app_id",
                               Summary("type_days"))),
            [&](const nlohmann::json& row) { apps.push_back({Text(row, "app_id"), Int(row, "n"), Int(row, "first"), Int(row, "last")}); });
    return apps;
}

// Each session of the app once: its first record's day, version and os (fd, fv, fo), its length in ms and its player.
std::string ClickHouseStore::SessionRows(const DayRange& range) const {
    return fmt::format("(SELECT session, argMinMerge(first_day) AS fd{}{}, toInt64(maxMerge(last_time) - minMerge(first_time)) "
                       "AS len, maxMerge(player) AS player FROM {} WHERE app_id = {} GROUP BY session)",
                       range.version.empty() ? "" : ", argMinMerge(first_version) AS fv",
                       range.os.empty() ? "" : ", argMinMerge(first_os) AS fo", Summary("sessions"), Quote(range.app));
}

std::vector<DayActivity> ClickHouseStore::Daily(const DayRange& range) {
    std::map<int64_t, DayActivity> days;
    auto at = [&](int64_t day) -> DayActivity& {
        DayActivity& d = days[day];
        d.day = day;
        return d;
    };
    auto sessions = SelectSoon(fmt::format("SELECT toUInt16(fd) AS d, count() AS n FROM {} WHERE {} AND {} GROUP BY d",
                                           SessionRows(range), FirstFilter(range), GroupPlayers(range)));
    auto players = SelectSoon(fmt::format("SELECT toUInt16(day) AS d, uniqExact(player) AS p FROM {} WHERE {} GROUP BY day",
                                          Summary("player_days"), PlayerFilter(range)));
    EachRow(Select(fmt::format("SELECT toUInt16(day) AS d, sum(records) AS i FROM {} WHERE {} AND type = 'install' GROUP BY day",
                               Summary("type_days"), RecordFilter(range))),
            [&](const nlohmann::json& row) { at(Int(row, "d")).installs = Int(row, "i"); });
    EachRow(sessions.get(), [&](const nlohmann::json& row) { at(Int(row, "d")).sessions = Int(row, "n"); });
    EachRow(players.get(), [&](const nlohmann::json& row) { at(Int(row, "d")).players = Int(row, "p"); });
    std::vector<DayActivity> out;
    for (const auto& [day, d] : days) out.push_back(d);
    return out;
}

std::vector<ActiveDay> ClickHouseStore::Active(const DayRange& range) {
    DayRange wide = range;
    wide.fromDay = range.fromDay - 29;  // a month's window ends on the range's first day
    // Each player's days, in order, spread here over the windows they fall in (spread in SQL, 30 rows a day each).
    std::vector<std::pair<uint64_t, int64_t>> playerDays;
    EachLine(Select(fmt::format("SELECT DISTINCT player, toUInt16(day) FROM {} WHERE {} ORDER BY player, day",
                                Summary("player_days"), PlayerFilter(wide)),
                    "TSV"),
             [&](std::string_view line) {
                 playerDays.emplace_back(std::strtoull(std::string(Field(line, 0)).c_str(), nullptr, 10),
                                         std::atoll(std::string(Field(line, 1)).c_str()));
             });
    return ActiveOf(range, playerDays);
}

SessionFigures ClickHouseStore::Sessions(const DayRange& range, const std::vector<int64_t>& edgesSeconds) {
    std::vector<int64_t> lengths;
    int64_t playerDays = 0;
    EachRow(Select(fmt::format("SELECT groupArray(len) AS lengths, uniqExactIf(player, fd, player != 0) AS pd FROM {} WHERE {} AND {}",
                               SessionRows(range), FirstFilter(range), GroupPlayers(range))),
            [&](const nlohmann::json& row) {
                lengths = row.at("lengths").get<std::vector<int64_t>>();
                playerDays = Int(row, "pd");
            });
    return SessionsOf(std::move(lengths), playerDays, edgesSeconds);
}

std::vector<LevelFigures> ClickHouseStore::Funnel(const DayRange& range) {
    std::map<int64_t, LevelFigures> levels;
    auto at = [&](int64_t level) -> LevelFigures& {
        LevelFigures& l = levels[level];
        l.level = level;
        return l;
    };
    // The players whose earliest start (clear) of a level is a record of the range and filters, starts and
    // clears queried side by side.
    std::string first = FirstFilter(range), earliest = Earliest(range);
    if (!range.abTest.empty()) {
        // The earliest record's group, taken per row: the arrays themselves are costly to carry through argMin.
        earliest += fmt::format(", argMin({}, first_time) AS fg", GroupOf(Quote(range.abTest), "first_tests", "first_groups"));
        first += fmt::format(" AND fg = {}", range.abGroup);
    }
    std::vector<std::future<std::string>> players;
    for (const int kind : {0, 1}) {
        players.push_back(SelectSoon(fmt::format("SELECT level, count() AS n FROM (SELECT level, player, {} FROM {} WHERE app_id = {} "
                                                 "AND kind = {} GROUP BY level, player) WHERE {} GROUP BY level",
                                                 earliest, Summary("player_levels"), Quote(range.app), kind, first)));
    }
    EachRow(Select(fmt::format("SELECT level, sumIf(records, type = 'level_start' AND ring = 1) AS a, "
                               "sumIf(records, type = 'level_success' AND ring = 3) AS c, sumIf(records, type = 'level_failed') AS f "
                               "FROM {} WHERE {} AND level > 0 AND type IN ('level_start', 'level_success', 'level_failed') "
                               "GROUP BY level HAVING a != 0 OR c != 0 OR f != 0",
                               Summary("type_days"), RecordFilter(range))),
            [&](const nlohmann::json& row) {
                LevelFigures& l = at(Int(row, "level"));
                l.attempts = Int(row, "a");
                l.clears = Int(row, "c");
                l.fails = Int(row, "f");
            });
    EachRow(players[0].get(), [&](const nlohmann::json& row) { at(Int(row, "level")).playersReached = Int(row, "n"); });
    EachRow(players[1].get(), [&](const nlohmann::json& row) { at(Int(row, "level")).playersCleared = Int(row, "n"); });
    std::vector<LevelFigures> out;
    for (const auto& [level, l] : levels) out.push_back(l);
    return out;
}

// One row per player with an install in the range and filters: the player, the install's day as a number (d).
std::string ClickHouseStore::InstalledPlayers(const DayRange& range) const {
    return fmt::format("(SELECT player, toUInt16(fd) AS d FROM (SELECT player, {} FROM {} WHERE app_id = {} GROUP BY player) "
                       "WHERE {} AND {})",
                       Earliest(range), Summary("installs"), Quote(range.app), FirstFilter(range), GroupPlayers(range));
}

std::vector<LevelPlayers> ClickHouseStore::LastLevels(const DayRange& range) {
    std::vector<LevelPlayers> out;
    EachRow(Select(fmt::format("SELECT highest, count() AS n FROM {} ALL INNER JOIN (SELECT player, max(level) AS highest FROM {} "
                               "WHERE app_id = {} AND kind = 0 GROUP BY player) USING player GROUP BY highest ORDER BY highest",
                               InstalledPlayers(range), Summary("player_levels"), Quote(range.app))),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "highest"), Int(row, "n")}); });
    return out;
}

// Per install day (and test and group): installs, and players with a session n days later, n = 0..30.
std::string ClickHouseStore::CohortQuery(const DayRange& range, const std::string& groups, const std::string& where) const {
    const std::string sessionDays = fmt::format("(SELECT player, groupUniqArray(toUInt16(day)) AS days FROM {} WHERE app_id = {} "
                                                "AND sessions > 0 GROUP BY player)",
                                                Summary("player_days"), Quote(range.app));
    // 18.16 drops a subquery's column that only a lambda reads ("Unknown identifier"): read it once outside.
    return fmt::format("SELECT {0}d, count() AS installs, sumForEach(arrayMap(k -> has(days, toUInt16(d + k)), range({1}))) AS back "
                       "FROM (SELECT player, d, days FROM {2} ALL LEFT JOIN {3} USING player) {4} WHERE length(days) >= 0{5} GROUP BY {0}d",
                       groups.empty() ? "" : "test, g, ", kRetentionDays + 1, InstalledPlayers(range), sessionDays, groups,
                       where.empty() ? "" : " AND " + where);
}

std::vector<Cohort> ClickHouseStore::Retention(const DayRange& range) {
    std::vector<Cohort> out;
    EachRow(Select(CohortQuery(range, "", "") + " ORDER BY d"), [&](const nlohmann::json& row) {
        out.push_back({Int(row, "d"), Int(row, "installs"), row.at("back").get<std::vector<int64_t>>()});
    });
    return out;
}

AdFigures ClickHouseStore::Ads(const DayRange& range) {
    AdFigures f;
    auto playerDays =
        SelectSoon(fmt::format("SELECT uniqExact(player, day) AS pd FROM {} WHERE {}", Summary("player_days"), PlayerFilter(range)));
    EachRow(Select(fmt::format(
                "SELECT sumIf(records, type = 'ad_displayed' AND ad = 'INTERSTITIAL') AS is, "
                "sumIf(records, type = 'AdFinished' AND ad = 'Interstitial') AS ic, "
                "sumIf(records, type = 'ad_displayed' AND ad = 'REWARDED') AS rs, "
                "sumIf(records, type = 'AdFinished' AND ad = 'Rewarded') AS rf, "
                "sumIf(records, type = 'AdFinished' AND ad = 'Rewarded' AND success = 1) AS rc, "
                "sumIf(records, type = 'ad_displayed' AND ad = 'BANNER') AS bs, sumIf(records, type = 'BannerClicked') AS bc, "
                "sumIf(records, type = 'level_resumed') AS c FROM {} WHERE {} "
                "AND type IN ('ad_displayed', 'AdFinished', 'BannerClicked', 'level_resumed')",
                Summary("type_days"), RecordFilter(range))),
            [&](const nlohmann::json& row) {
                f = {Int(row, "is"), Int(row, "ic"), Int(row, "rs"), Int(row, "rf"), Int(row, "rc"), Int(row, "bs"),
                     Int(row, "bc"), Int(row, "c"), 0};
            });
    EachRow(playerDays.get(), [&](const nlohmann::json& row) { f.playerDays = Int(row, "pd"); });
    return f;
}

std::vector<GroupFigures> ClickHouseStore::AbTests(const DayRange& range) {
    std::vector<GroupFigures> groups;
    auto groupOf = [&](const std::string& test, int64_t grp) -> GroupFigures& { return GroupIn(groups, test, grp); };
    const std::string members = fmt::format(
        "(SELECT player, test, argMin(grp, first_time) AS g FROM {} WHERE app_id = {}{} GROUP BY player, test)", Summary("player_groups"),
        Quote(range.app), range.abTest.empty() ? "" : " AND test = " + Quote(range.abTest));
    const std::string chosen = range.abTest.empty() ? "" : fmt::format(" WHERE g = {}", range.abGroup);
    DayRange everyone = range;
    everyone.abTest.clear();
    auto cohorts = SelectSoon(CohortQuery(everyone, "ALL INNER JOIN " + members + " USING player",
                                          range.abTest.empty() ? "" : fmt::format("g = {}", range.abGroup)));
    EachRow(Select(fmt::format(
                "SELECT test, g, count() AS n, sum(lc) AS lc1, sum(lc * lc) AS lc2, sum(i) AS i1, sum(i * i) AS i2, "
                "sum(rc) AS rc1, sum(rc * rc) AS rc2 FROM (SELECT player, sum(levels_cleared) AS lc, sum(interstitials) AS i, "
                "sum(rewarded_completed) AS rc FROM {} WHERE {} GROUP BY player) ALL INNER JOIN {} USING player{} GROUP BY test, g",
                Summary("player_days"), PlayerFilter(everyone), members, chosen)),
            [&](const nlohmann::json& row) {
                GroupFigures& g = groupOf(Text(row, "test"), Int(row, "g"));
                g.players = Int(row, "n");
                g.levelsCleared = {Real(row, "lc1"), Real(row, "lc2")};
                g.interstitials = {Real(row, "i1"), Real(row, "i2")};
                g.rewardedCompleted = {Real(row, "rc1"), Real(row, "rc2")};
            });
    EachRow(cohorts.get(), [&](const nlohmann::json& row) {
        GroupFigures& g = groupOf(Text(row, "test"), Int(row, "g"));
        g.cohorts.push_back({Int(row, "d"), Int(row, "installs"), row.at("back").get<std::vector<int64_t>>()});
    });
    SortGroups(groups);
    return groups;
}

std::vector<StoredRecord> ClickHouseStore::LastRecords(const DayRange& range, int limit) {
    std::vector<StoredRecord> out;
    if (limit <= 0) return out;
    const std::string where = range.app.empty() ? "1" : RangeFilter(range);
    // The texts are most of the table: first the arrival time above which the last `limit` rows lie (read from
    // that column alone), then the texts of those rows only. A record sent twice shows once, at its latest
    // arrival; should copies leave fewer than `limit` records above the time, it is taken lower.
    for (int64_t rows = limit;; rows *= 4) {
        int64_t below = 0, count = 0;
        EachRow(Select(fmt::format("SELECT min(received) AS t, count() AS n FROM (SELECT received FROM {} WHERE {} "
                                   "ORDER BY received DESC LIMIT {})",
                                   Table(), where, rows)),
                [&](const nlohmann::json& row) {
                    below = Int(row, "t");
                    count = Int(row, "n");
                });
        out.clear();
        if (count == 0) return out;
        EachRow(Select(fmt::format("SELECT received, text FROM {} PREWHERE received >= {} WHERE {} ORDER BY received DESC "
                                   "LIMIT 1 BY rid_high, rid_low LIMIT {}",
                                   Table(), below, where, limit)),
                [&](const nlohmann::json& row) { out.push_back({Int(row, "received"), Text(row, "text")}); });
        if (out.size() >= static_cast<size_t>(limit) || count < rows) return out;
    }
}

QuarantineFigures ClickHouseStore::Quarantine(int limit) {
    QuarantineFigures out;
    EachRow(Select(fmt::format("SELECT count() AS n FROM {} FINAL", QuarantineTable())),
            [&](const nlohmann::json& row) { out.records = Int(row, "n"); });
    EachRow(Select(fmt::format("SELECT received, reason, text FROM {} FINAL ORDER BY received DESC LIMIT {}",
                               QuarantineTable(), limit)),
            [&](const nlohmann::json& row) {
                out.last.push_back({Int(row, "received"), row.at("reason").get<std::string>(), row.at("text").get<std::string>()});
            });
    return out;
}

std::vector<QuarantineReason> ClickHouseStore::Quarantined(const DayRange& range) {
    std::vector<QuarantineReason> out;
    // By the day they arrived: a record kept aside may hold no time, or a wrong one.
    EachRow(Select(fmt::format("SELECT reason, count() AS n FROM {} FINAL WHERE received >= {} AND received < {} "
                               "GROUP BY reason ORDER BY n DESC, reason",
                               QuarantineTable(), range.fromDay * 86400000, (range.toDay + 1) * 86400000)),
            [&](const nlohmann::json& row) { out.push_back({row.at("reason").get<std::string>(), Int(row, "n")}); });
    return out;
}

}  // namespace glowshot::collector
