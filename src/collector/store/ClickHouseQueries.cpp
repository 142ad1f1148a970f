// ClickHouseStore's queries. A record sent twice may sit in two parts until
// ClickHouse merges them, so every count of records is a count of distinct
// digests (uniqExact of rid_high, rid_low) and every count of players or
// sessions a count of distinct ids: exact without FINAL. A player's install,
// group and first start of a level are taken from their earliest record
// (argMin by time), as the SQLite store's summaries keep them.
//
// Sections: pieces · figures
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "collector/store/ClickHouseStore.h"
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

// Distinct records among those that meet the condition.
std::string Records(const std::string& condition) { return fmt::format("uniqExactIf(rid_high, rid_low, {})", condition); }

// The records that meet the condition, each once (a copy not yet folded is the same row again): one
// grouping by the digest, which costs a fraction of a distinct count per figure.
std::string OnceEach(const std::string& table, const std::string& columns, const std::string& where) {
    std::string picked;
    size_t start = 0;
    while (start <= columns.size()) {
        size_t end = columns.find(", ", start);
        if (end == std::string::npos) end = columns.size();
        const std::string c = columns.substr(start, end - start);
        picked += (picked.empty() ? "" : ", ") + fmt::format("any({0}) AS {0}", c);
        start = end + 2;
    }
    // Filtered one level down: the names the grouping gives its columns would hide the table's in WHERE.
    return fmt::format("(SELECT {} FROM (SELECT rid_high, rid_low, {} FROM {} WHERE {}) GROUP BY rid_high, rid_low)", picked,
                       columns, table, where);
}

// A test's group of a record, -1 without it.
std::string GroupOf(const std::string& quotedTest) {
    return fmt::format("if(has(ab_tests, {0}), ab_groups[indexOf(ab_tests, {0})], -1)", quotedTest);
}

}  // namespace

std::string ClickHouseStore::RangeFilter(const DayRange& range) const {
    return fmt::format("app_id = {} AND day BETWEEN {} AND {}", Quote(range.app), DateLiteral(range.fromDay),
                       DateLiteral(range.toDay));
}

// The range and the filters on the records themselves.
std::string ClickHouseStore::RecordFilter(const DayRange& range) const {
    std::string sql = RangeFilter(range);
    if (!range.version.empty()) sql += " AND version = " + Quote(range.version);
    if (!range.os.empty()) sql += " AND os = " + Quote(range.os);
    if (!range.abTest.empty()) sql += fmt::format(" AND {} = {}", GroupOf(Quote(range.abTest)), range.abGroup);
    return sql;
}

// The range and the filters, the group being the player's (their earliest record carrying the test).
std::string ClickHouseStore::PlayerFilter(const DayRange& range) const {
    std::string sql = RangeFilter(range);
    if (!range.version.empty()) sql += " AND version = " + Quote(range.version);
    if (!range.os.empty()) sql += " AND os = " + Quote(range.os);
    if (!range.abTest.empty()) {
        sql += fmt::format(" AND udid IN (SELECT udid FROM (SELECT udid, argMin(grp, time) AS g FROM {} "
                           "ARRAY JOIN ab_tests AS test, ab_groups AS grp WHERE app_id = {} AND test = {} AND udid != '' "
                           "GROUP BY udid) WHERE g = {})",
                           Table(), Quote(range.app), Quote(range.abTest), range.abGroup);
    }
    return sql;
}

// ---- figures ----

TypeCounts ClickHouseStore::Counts(const CountFilter& filter) {
    std::string where = filter.range ? RecordFilter(*filter.range) : "1";
    if (filter.sid) where += " AND sid = " + Quote(*filter.sid);
    if (filter.app && !filter.range) where += " AND app_id = " + Quote(*filter.app);
    TypeCounts counts;
    EachRow(Select(fmt::format("SELECT type, uniqExact(rid_high, rid_low) AS n FROM {} WHERE {} GROUP BY type", Table(), where)),
            [&](const nlohmann::json& row) { counts[Text(row, "type")] = Int(row, "n"); });
    return counts;
}

std::vector<AppSummary> ClickHouseStore::Apps() {
    std::vector<AppSummary> apps;
    EachRow(Select(fmt::format("SELECT app_id, uniqExact(rid_high, rid_low) AS n, toUInt16(min(day)) AS first, "
                               "toUInt16(max(day)) AS last FROM {} GROUP BY app_id ORDER BY n DESC, app_id",
                               Table())),
            [&](const nlohmann::json& row) { apps.push_back({Text(row, "app_id"), Int(row, "n"), Int(row, "first"), Int(row, "last")}); });
    return apps;
}

std::vector<DayActivity> ClickHouseStore::Daily(const DayRange& range) {
    std::map<int64_t, DayActivity> days;
    auto at = [&](int64_t day) -> DayActivity& {
        DayActivity& d = days[day];
        d.day = day;
        return d;
    };
    EachRow(Select(fmt::format("SELECT toUInt16(day) AS d, {} AS i FROM {} WHERE {} AND type = 'install' GROUP BY day",
                               Records("1"), Table(), RecordFilter(range))),
            [&](const nlohmann::json& row) { at(Int(row, "d")).installs = Int(row, "i"); });
    // A session's day is its earliest record's: sessions begun before the range are read to be left out.
    DayRange upTo{range.app, 0, range.toDay};
    upTo.abTest = range.abTest;
    upTo.abGroup = range.abGroup;
    EachRow(Select(fmt::format("SELECT toUInt16(first) AS d, count() AS n FROM (SELECT sid, argMin(day, time) AS first, "
                               "argMin(version, time) AS v, argMin(os, time) AS o FROM {} WHERE {} GROUP BY sid) "
                               "WHERE first >= {}{}{} GROUP BY first",
                               Table(), PlayerFilter(upTo),
                               DateLiteral(range.fromDay), range.version.empty() ? "" : " AND v = " + Quote(range.version),
                               range.os.empty() ? "" : " AND o = " + Quote(range.os))),
            [&](const nlohmann::json& row) { at(Int(row, "d")).sessions = Int(row, "n"); });
    EachRow(Select(fmt::format("SELECT toUInt16(day) AS d, uniqExact(udid) AS p FROM {} WHERE {} AND udid != '' GROUP BY day",
                               Table(), PlayerFilter(range))),
            [&](const nlohmann::json& row) { at(Int(row, "d")).players = Int(row, "p"); });
    std::vector<DayActivity> out;
    for (const auto& [day, d] : days) out.push_back(d);
    return out;
}

std::vector<ActiveDay> ClickHouseStore::Active(const DayRange& range) {
    DayRange wide = range;
    wide.fromDay = range.fromDay - 29;
    const int64_t span = range.toDay - range.fromDay + 1;
    std::vector<ActiveDay> out(static_cast<size_t>(span));
    for (int64_t i = 0; i < span; ++i) out[static_cast<size_t>(i)].day = range.fromDay + i;
    // Each player's days, each spread over the 30 days whose windows it falls in.
    EachRow(Select(fmt::format(
                "SELECT toUInt16(day) + k AS d, uniqExactIf(udid, k = 0) AS daily, uniqExactIf(udid, k < 7) AS weekly, "
                "uniqExact(udid) AS monthly FROM (SELECT DISTINCT udid, day FROM {} WHERE {} AND udid != '') "
                "ARRAY JOIN range(30) AS k WHERE d BETWEEN {} AND {} GROUP BY d",
                Table(), PlayerFilter(wide), range.fromDay, range.toDay)),
            [&](const nlohmann::json& row) {
                ActiveDay& a = out.at(static_cast<size_t>(Int(row, "d") - range.fromDay));
                a.daily = Int(row, "daily");
                a.weekly = Int(row, "weekly");
                a.monthly = Int(row, "monthly");
            });
    return out;
}

SessionFigures ClickHouseStore::Sessions(const DayRange& range, const std::vector<int64_t>& edgesSeconds) {
    std::vector<int64_t> lengths;
    int64_t playerDays = 0;
    DayRange upTo{range.app, 0, range.toDay};
    upTo.abTest = range.abTest;
    upTo.abGroup = range.abGroup;
    EachRow(Select(fmt::format(
                "SELECT groupArray(len) AS lengths, uniqExactIf(player, d, player != '') AS pd FROM (SELECT sid, "
                "toInt64(max(time) - min(time)) AS len, argMin(day, time) AS d, argMin(version, time) AS v, argMin(os, time) AS o, "
                "any(udid) AS player FROM {} WHERE {} GROUP BY sid) WHERE d >= {}{}{}",
                Table(), PlayerFilter(upTo), DateLiteral(range.fromDay),
                range.version.empty() ? "" : " AND v = " + Quote(range.version), range.os.empty() ? "" : " AND o = " + Quote(range.os))),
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
    EachRow(Select(fmt::format("SELECT level, countIf(type = 'level_start' AND ring = 1) AS a, "
                               "countIf(type = 'level_success' AND ring = 3) AS c, countIf(type = 'level_failed') AS f FROM {} "
                               "GROUP BY level",
                               OnceEach(Table(), "level, type, ring", RecordFilter(range) + " AND level > 0 AND type IN "
                                                                          "('level_start', 'level_success', 'level_failed')"))),
            [&](const nlohmann::json& row) {
                LevelFigures& l = at(Int(row, "level"));
                l.attempts = Int(row, "a");
                l.clears = Int(row, "c");
                l.fails = Int(row, "f");
            });
    // The players whose earliest start (clear) of a level is a record of the range and filters.
    for (const auto& [condition, field] : {std::pair{"type = 'level_start' AND ring = 1", &LevelFigures::playersReached},
                                           std::pair{"type = 'level_success' AND ring = 3", &LevelFigures::playersCleared}}) {
        std::string first = "d BETWEEN " + DateLiteral(range.fromDay) + " AND " + DateLiteral(range.toDay);
        if (!range.version.empty()) first += " AND v = " + Quote(range.version);
        if (!range.os.empty()) first += " AND o = " + Quote(range.os);
        if (!range.abTest.empty()) first += fmt::format(" AND g = {}", range.abGroup);
        EachRow(Select(fmt::format(
                    "SELECT level, count() AS n FROM (SELECT udid, level, argMin(day, time) AS d, argMin(version, time) AS v, "
                    "argMin(os, time) AS o, argMin({}, time) AS g FROM {} WHERE app_id = {} AND day <= {} AND {} "
                    "AND level > 0 AND udid != '' GROUP BY udid, level) WHERE {} GROUP BY level",
                    range.abTest.empty() ? "0" : GroupOf(Quote(range.abTest)), Table(), Quote(range.app),
                    DateLiteral(range.toDay), condition, first)),
                [&, players = field](const nlohmann::json& row) { at(Int(row, "level")).*players = Int(row, "n"); });
    }
    std::vector<LevelFigures> out;
    for (const auto& [level, l] : levels) out.push_back(l);
    return out;
}

namespace {

// One row per player with an install: its earliest install's day (as a number), version and os.
std::string InstalledPlayers(const std::string& table, const std::string& app, const std::string& extra) {
    return fmt::format("SELECT udid, toUInt16(argMinIf(day, time, type = 'install')) AS d, "
                       "argMinIf(version, time, type = 'install') AS v, argMinIf(os, time, type = 'install') AS o{} "
                       "FROM {} WHERE app_id = {} AND udid != '' GROUP BY udid HAVING countIf(type = 'install') > 0",
                       extra, table, app);
}

}  // namespace

std::vector<LevelPlayers> ClickHouseStore::LastLevels(const DayRange& range) {
    std::vector<LevelPlayers> out;
    std::string where = fmt::format("d BETWEEN {} AND {} AND highest > 0", range.fromDay, range.toDay);
    if (!range.version.empty()) where += " AND v = " + Quote(range.version);
    if (!range.os.empty()) where += " AND o = " + Quote(range.os);
    if (!range.abTest.empty()) where += " AND " + PlayerFilter(range).substr(PlayerFilter(range).find("udid IN"));
    EachRow(Select(fmt::format("SELECT highest, count() AS n FROM ({}) WHERE {} GROUP BY highest ORDER BY highest",
                               InstalledPlayers(Table(), Quote(range.app),
                                                ", maxIf(level, type = 'level_start' AND ring = 1) AS highest"),
                               where)),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "highest"), Int(row, "n")}); });
    return out;
}

namespace {

// Per install day (and test and group): installs, and players with a session n days later, n = 0..30.
std::string CohortQuery(const std::string& table, const std::string& app, const DayRange& range, const std::string& groups,
                        const std::string& playerFilter) {
    std::string where = fmt::format("d BETWEEN {} AND {}", range.fromDay, range.toDay);
    if (!range.version.empty()) where += " AND v = " + ClickHouseStore::Quote(range.version);
    if (!range.os.empty()) where += " AND o = " + ClickHouseStore::Quote(range.os);
    if (!playerFilter.empty()) where += " AND " + playerFilter;
    // 18.16 drops a subquery's column that only a lambda reads ("Unknown identifier"): read it once outside.
    where += " AND length(days) >= 0";
    const std::string sessions = fmt::format(
        ", groupUniqArrayIf(toUInt16(day), type = 'session_start') AS days");
    return fmt::format("SELECT {0}d, count() AS installs, sumForEach(arrayMap(k -> has(days, toUInt16(d + k)), range({1}))) AS back "
                       "FROM ({2}) {3} WHERE {4} GROUP BY {0}d",
                       groups.empty() ? "" : "test, g, ", kRetentionDays + 1, InstalledPlayers(table, app, sessions),
                       groups, where);
}

}  // namespace

std::vector<Cohort> ClickHouseStore::Retention(const DayRange& range) {
    std::vector<Cohort> out;
    const std::string filter = range.abTest.empty() ? "" : PlayerFilter(range).substr(PlayerFilter(range).find("udid IN"));
    EachRow(Select(CohortQuery(Table(), Quote(range.app), range, "", filter) + " ORDER BY d"),
            [&](const nlohmann::json& row) {
                out.push_back({Int(row, "d"), Int(row, "installs"), row.at("back").get<std::vector<int64_t>>()});
            });
    return out;
}

AdFigures ClickHouseStore::Ads(const DayRange& range) {
    AdFigures f;
    EachRow(Select(fmt::format(
                "SELECT countIf(type = 'ad_displayed' AND ad = 'INTERSTITIAL') AS is, "
                "countIf(type = 'AdFinished' AND ad = 'Interstitial') AS ic, countIf(type = 'ad_displayed' AND ad = 'REWARDED') AS rs, "
                "countIf(type = 'AdFinished' AND ad = 'Rewarded') AS rf, "
                "countIf(type = 'AdFinished' AND ad = 'Rewarded' AND success = 1) AS rc, "
                "countIf(type = 'ad_displayed' AND ad = 'BANNER') AS bs, countIf(type = 'BannerClicked') AS bc, "
                "countIf(type = 'level_resumed') AS c FROM {}",
                OnceEach(Table(), "type, ad, success",
                         RecordFilter(range) + " AND type IN ('ad_displayed', 'AdFinished', 'BannerClicked', 'level_resumed')"))),
            [&](const nlohmann::json& row) {
                f = {Int(row, "is"), Int(row, "ic"), Int(row, "rs"), Int(row, "rf"), Int(row, "rc"), Int(row, "bs"),
                     Int(row, "bc"), Int(row, "c"), 0};
            });
    EachRow(Select(fmt::format("SELECT uniqExact(udid, day) AS pd FROM {} WHERE {} AND udid != ''", Table(), PlayerFilter(range))),
            [&](const nlohmann::json& row) { f.playerDays = Int(row, "pd"); });
    return f;
}

std::vector<GroupFigures> ClickHouseStore::AbTests(const DayRange& range) {
    std::vector<GroupFigures> groups;
    auto groupOf = [&](const std::string& test, int64_t grp) -> GroupFigures& { return GroupIn(groups, test, grp); };
    const std::string members = fmt::format(
        "(SELECT udid, test, argMin(grp, time) AS g FROM {} ARRAY JOIN ab_tests AS test, ab_groups AS grp "
        "WHERE app_id = {} AND udid != ''{} GROUP BY udid, test)",
        Table(), Quote(range.app), range.abTest.empty() ? "" : " AND test = " + Quote(range.abTest));
    const std::string chosen = range.abTest.empty() ? "" : fmt::format(" WHERE g = {}", range.abGroup);
    DayRange records = range;
    records.abTest.clear();
    EachRow(Select(fmt::format(
                "SELECT test, g, count() AS n, sum(lc) AS lc1, sum(lc * lc) AS lc2, sum(i) AS i1, sum(i * i) AS i2, "
                "sum(rc) AS rc1, sum(rc * rc) AS rc2 FROM (SELECT udid, {} AS lc, {} AS i, {} AS rc FROM {} WHERE {} "
                "AND udid != '' GROUP BY udid) ALL INNER JOIN {} USING udid{} GROUP BY test, g",
                // A player's few hundred records: a distinct count each is cheaper than grouping them all by digest.
                Records("type = 'level_success' AND ring = 3 AND level > 0"), Records("type = 'ad_displayed' AND ad = 'INTERSTITIAL'"),
                Records("type = 'AdFinished' AND ad = 'Rewarded' AND success = 1"), Table(), PlayerFilter(records), members,
                chosen)),
            [&](const nlohmann::json& row) {
                GroupFigures& g = groupOf(Text(row, "test"), Int(row, "g"));
                g.players = Int(row, "n");
                g.levelsCleared = {Real(row, "lc1"), Real(row, "lc2")};
                g.interstitials = {Real(row, "i1"), Real(row, "i2")};
                g.rewardedCompleted = {Real(row, "rc1"), Real(row, "rc2")};
            });
    EachRow(Select(CohortQuery(Table(), Quote(range.app), records, "ALL INNER JOIN " + members + " USING udid",
                               range.abTest.empty() ? "" : fmt::format("g = {}", range.abGroup))),
            [&](const nlohmann::json& row) {
                GroupFigures& g = groupOf(Text(row, "test"), Int(row, "g"));
                g.cohorts.push_back({Int(row, "d"), Int(row, "installs"), row.at("back").get<std::vector<int64_t>>()});
            });
    SortGroups(groups);
    return groups;
}

std::vector<StoredRecord> ClickHouseStore::LastRecords(const DayRange& range, int limit) {
    std::vector<StoredRecord> out;
    // A record sent twice shows once, at its latest arrival.
    EachRow(Select(fmt::format("SELECT received, text FROM {} {} ORDER BY received DESC LIMIT 1 BY rid_high, rid_low "
                               "LIMIT {}",
                               Table(), range.app.empty() ? std::string() : "WHERE " + RangeFilter(range), limit)),
            [&](const nlohmann::json& row) { out.push_back({Int(row, "received"), Text(row, "text")}); });
    return out;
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
