/*
 * Answers the dashboard's API requests: an endpoint's name and its query parameters become a JSON
 * object or a CSV table with a status. Api checks the format, serves "apps" and "counts" on their
 * own terms, and for the rest has RangeOf settle app, dates and filters before the store is asked.
 * Each branch fills `out` and names in `rows` the member that a CSV answer holds; the shared
 * `answer` step then renders it. Counts come from the store, while ratios, cohort sums, intervals
 * and verdicts are worked out here. A ratio with nothing to divide by is sent as null, not as 0.
 */
#include "collector/dashboard/Dashboard.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "collector/dashboard/AbStatistics.h"
#include "collector/wire/Days.h"
#include "stats/BalanceStats.h"

// Sections: parameters · CSV · figures · the endpoints
namespace glowshot::collector {

namespace {

using json = nlohmann::ordered_json;

// Both ends of a range are included, so the default starts 29 days before its last day.
constexpr int64_t kDefaultDays = 30;
constexpr int64_t kLongestRange = 3660;  // days
constexpr size_t kLongestParam = 256;   // bytes: an app id, a version, a session id

// Outside text (an app id asked for) may be broken UTF-8: shown with U+FFFD, never thrown over.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Null keeps "nothing to measure" apart from a true 0: 0 of 5 gives 0.0, 0 of 0 gives null, which
// Cell writes as an empty CSV cell.
json Fraction(int64_t part, int64_t whole) {
    return whole > 0 ? json(static_cast<double>(part) / static_cast<double>(whole)) : json(nullptr);
}

// ---- parameters ----

std::optional<int64_t> WholeNumber(const std::string& text, int64_t lowest, int64_t highest) {
    // The number must take up the whole text and lie within both bounds, which are included. Empty
    // text, "12x", "+5" and a value too big for 64 bits all give none.
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest) return std::nullopt;
    return v;
}

// The names Knows accepts. Api picks its branch by comparing the same names, so a new endpoint
// needs both an entry here and a branch there; with the entry alone it ends in Api's 404.
const std::array<std::string_view, 12> kEndpoints = {"counts", "apps",      "daily", "active", "sessions", "funnel",
                                                     "stops",  "retention", "ads",   "abtests", "quarantine", "records"};

// ---- CSV ----

// One cell: quoted when it must be; text that a spreadsheet would take for a formula starts with a quote mark.
std::string Cell(const json& v) {
    if (v.is_null()) return "";
    // Numbers leave before the formula check below, so a negative difference such as -0.05 stays a
    // number and gets no quote mark.
    if (v.is_number() || v.is_boolean()) return v.dump();
    std::string text = v.is_string() ? v.get<std::string>() : Dump(v);
    // The mark goes in before the quoting, so it ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) text = "'" + text;
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    // A quote inside a quoted cell is doubled, as CSV readers expect.
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Rows of objects as CSV: the columns of the first row, in its order; `header` when there is none.
std::string Csv(const json& rows, const std::vector<std::string>& header) {
    // `header` counts only for an empty table. Otherwise the columns are gathered from the rows,
    // and a key first met in a later row is added after the ones already known.
    std::vector<std::string> columns = rows.empty() ? header : std::vector<std::string>{};
    for (const json& row : rows) {
        for (const auto& [key, value] : row.items()) {
            if (std::find(columns.begin(), columns.end(), key) == columns.end()) columns.push_back(key);
        }
    }
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + Cell(columns[i]);
    out += "\r\n";
    for (const json& row : rows) {
        // A row without one of the columns gets an empty cell, so the rows stay equally wide.
        for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + (row.contains(columns[i]) ? Cell(row[columns[i]]) : "");
        out += "\r\n";
    }
    return out;
}

// ---- figures ----

// Clear rate per attempt with its 95 % Wilson interval, as glowshot-balance gives its runs'. A level
// started before the range and cleared inside it can show more clears than attempts: capped.
json LevelJson(const LevelFigures& f, int64_t reachedBefore) {
    // Only the rate is capped: 5 clears in 3 attempts count as 3 of 3 here, while "clears" below
    // still says 5.
    const glowshot::balance::Rate rate{static_cast<int>(std::min(f.clears, f.attempts)), static_cast<int>(f.attempts)};
    // `reachedBefore` is the player count of the row before, 0 for the first row. 80 players after
    // 100 give a drop of 0.2; more players than in the row before give a negative drop.
    json level = {{"level", f.level},
                  {"players_reached", f.playersReached},
                  {"drop", reachedBefore > 0 ? json(1.0 - static_cast<double>(f.playersReached) / static_cast<double>(reachedBefore))
                                             : json(nullptr)},
                  {"players_cleared", f.playersCleared},
                  {"attempts", f.attempts},
                  {"clears", f.clears},
                  {"fails", f.fails}};
    if (f.attempts > 0) {
        const glowshot::balance::Interval ci = glowshot::balance::WilsonInterval(rate);
        level["clear_rate"] = rate.value();
        level["clear_low"] = ci.low;
        level["clear_high"] = ci.high;
    } else {
        // The keys are set even without attempts, so the level keeps the same members, and the
        // same CSV columns, as the others.
        level["clear_rate"] = level["clear_low"] = level["clear_high"] = nullptr;
    }
    // Judged by players, not attempts: one player's many tries do not make a level well measured.
    level["few"] = f.playersReached < Dashboard::kFewPlayers;
    return level;
}

// Monday of the ISO week holding the day (1970-01-01 was a Thursday).
int64_t WeekOf(int64_t day) { return day - ((day % 7 + 7 + 3) % 7); }

// The share of a set of cohorts back on day n, of those installed early enough for day n to have come.
struct Back {
    int64_t installs = 0;
    // Both are indexed by the day n after install, from 0 to kRetentionDays. `returned` copies
    // `eligible` to get its size, so `eligible` must stay declared first.
    std::vector<int64_t> eligible = std::vector<int64_t>(kRetentionDays + 1, 0), returned = eligible;
    void Add(const Cohort& c, int64_t today) {
        installs += c.installs;
        for (int n = 0; n <= kRetentionDays; ++n) {
            // A cohort installed on day 100 with today at 103 counts for n = 0 to 3. Adding its
            // installs for day 4 would count players as lost who have not had the chance to
            // return. Later n lie further ahead still, so the loop can stop.
            if (c.day + n > today) break;
            eligible[static_cast<size_t>(n)] += c.installs;
            // at() throws when a cohort holds fewer days than are read here.
            returned[static_cast<size_t>(n)] += c.returned.at(static_cast<size_t>(n));
        }
    }
    // n must lie in 0 to kRetentionDays, as the index is not checked. Null while no cohort is old
    // enough for day n.
    json Rate(int n) const { return Fraction(returned[static_cast<size_t>(n)], eligible[static_cast<size_t>(n)]); }
    json Row(json row) const {
        // The caller's row already holds its "week" label, and the figures are added after it,
        // which makes the label the first CSV column.
        row["installs"] = installs;
        for (int n = 0; n <= kRetentionDays; ++n) row["d" + std::to_string(n)] = Rate(n);
        row["few"] = installs < Dashboard::kFewPlayers;
        return row;
    }
};

// Group a is the baseline, so a positive difference means that group b is higher. The two player
// counts are the sample sizes the verdict weighs, which for retention are the installs old enough
// and not the whole group.
json DifferenceJson(const Difference& d, int64_t playersA, int64_t playersB, int64_t groupA, int64_t groupB) {
    return {{"group_a", groupA}, {"group_b", groupB}, {"value_a", d.a}, {"value_b", d.b},
            {"difference", d.difference}, {"low", d.low}, {"high", d.high},
            {"p", d.p ? json(*d.p) : json(nullptr)}, {"verdict", Verdict(d, playersA, playersB, groupA, groupB)}};
}

// The groups' sizes against the test's configured split (its groups 1, 2, … by weight), or an even
// split of the groups seen. Group 0, the players the draw left out of the test, is no part of a split;
// a group the configured split does not name is a fault of the test's set-up and is said to be one.
json SampleRatioJson(std::span<const GroupFigures> groups, const std::map<int64_t, double>* configured) {
    // Players per group, ordered by group number, with group 0 still among them.
    std::map<int64_t, int64_t> seen;
    for (const GroupFigures& g : groups) seen[g.group] = g.players;
    std::map<int64_t, double> split;
    if (configured) {
        split = *configured;
    } else {
        for (const auto& [group, players] : seen) {
            if (group != 0) split[group] = 1;
        }
    }
    // Used as a divisor only inside loops over the split's groups, so an empty split (nobody
    // outside group 0) never divides by it.
    double weight = 0;
    for (const auto& [group, w] : split) weight += w;
    std::vector<int64_t> sizes;
    std::vector<double> weights;
    json checked = json::array(), outside = json::array();
    for (const auto& [group, w] : split) {
        const auto it = seen.find(group);
        // A group of the split that nobody is in must still be tested, as 0 players; leaving it
        // out would hide the largest mismatch there can be.
        sizes.push_back(it == seen.end() ? 0 : it->second);
        weights.push_back(w);
        checked.push_back({{"group", group}, {"weight", w}, {"share", w / weight}, {"players", sizes.back()}});
    }
    std::vector<std::string> strays;  // groups with players that the configured split has not
    for (const auto& [group, players] : seen) {
        if (split.count(group)) continue;
        outside.push_back({{"group", group}, {"players", players}, {"why", group == 0 ? "not in the test" : "not in the split"}});
        // Strays need a non-zero group with players in it. With an even split there are none,
        // since each non-zero group seen is part of that split.
        if (group != 0 && players > 0) strays.push_back(std::to_string(group));
    }
    const SampleRatio ratio = CheckSampleRatio(sizes, weights);
    // χ² holds once every group expects 5 players or more.
    int64_t total = 0;
    for (const int64_t n : sizes) total += n;
    double fewestExpected = static_cast<double>(total);
    // 40 players on weights 9 and 1 are expected as 36 and 4. The smallest, 4, is below 5, so the
    // verdict holds back whatever p says.
    for (const double w : weights) fewestExpected = std::min(fewestExpected, static_cast<double>(total) * w / weight);
    std::string verdict;
    // The order matters. Strays come first because the test's sizes leave them out, so a good p
    // would say nothing about them; a missing p must be ruled out before *ratio.p is read; and the
    // small-sample check must come before p is judged.
    if (!strays.empty()) {
        verdict = fmt::format("players are in group {}, which the split does not have", fmt::join(strays, " or "));
    } else if (!ratio.p) {
        // `sizes` has one entry per group of the split, so it also holds groups without players.
        verdict = sizes.size() < 2 ? "one group only" : "no players in the split's groups";
    } else if (fewestExpected < 5) {
        verdict = "too few players to check the split yet";
    } else if (*ratio.p < 0.001) {
        verdict = fmt::format("the groups' sizes are off the split, p = {:.2g}", *ratio.p);
    } else {
        verdict = "the groups' sizes fit the split";
    }
    return {{"split", configured ? "configured" : "even"},
            {"against", AbSplitText(split)},
            {"groups", checked},
            {"left_out", outside},
            {"chi_squared", ratio.chiSquared},
            {"p", ratio.p ? json(*ratio.p) : json(nullptr)},
            {"verdict", verdict}};
}

}  // namespace

bool Dashboard::Knows(std::string_view endpoint) {
    return std::find(kEndpoints.begin(), kEndpoints.end(), endpoint) != kEndpoints.end();
}

// In seconds, ascending. The sessions branch reads bucket i as running from edge i - 1 to edge i,
// the first from 0 and the one past the last edge as open-ended.
const std::vector<int64_t>& Dashboard::LengthEdges() {
    static const std::vector<int64_t> edges = {10, 30, 60, 120, 300, 600, 1800};
    return edges;
}

// Fills what the request leaves out from the store's summary of the apps, then lets the given
// values override it. On a bad parameter it returns none and sets `error` to a text that Api sends
// with status 400.
std::optional<DayRange> Dashboard::RangeOf(const Params& params, std::string& error) {
    DayRange range;
    for (const char* name : {"app", "version", "os", "group"}) {
        if (const auto it = params.find(name); it != params.end() && it->second.size() > kLongestParam) {
            error = fmt::format("{}: longer than {} bytes", name, kLongestParam);
            return std::nullopt;
        }
    }
    const auto app = params.find("app");
    const bool dated = params.count("from") && params.count("to");
    // The apps' summary only when something is left to its default.
    std::optional<AppSummary> known;
    if (app == params.end() || !dated) {
        for (const AppSummary& a : store_.Apps()) {
            // Without an app parameter the first app listed is taken, so the order of
            // store_.Apps() decides the default. With one, its own summary is looked up for the
            // default dates.
            if (app == params.end() ? !known : a.app == app->second) known = a;
        }
    }
    // An app asked for by name is kept even if the store does not list it. The name is empty only
    // when it was given empty, or when none was given and the store lists no app.
    range.app = app != params.end() ? app->second : known ? known->app : std::string();
    // A device whose clock runs ahead would move the default range past today, where nothing is yet.
    const int64_t today = Today();
    // Records from day 90 to 105 with today at 100 end the range at 100. If even the first day
    // lies ahead of today, the last day is kept, as a range ending today would hold none of the
    // records. Without a known app it is today.
    const int64_t last = !known ? today : known->lastDay > today && known->firstDay <= today ? today : known->lastDay;
    range.toDay = last;
    range.fromDay = last - (kDefaultDays - 1);
    // Each date given replaces its own end only; the other end keeps its default. The order and
    // length checks therefore come after both, on the final pair.
    for (auto [name, day] : {std::pair{"from", &range.fromDay}, std::pair{"to", &range.toDay}}) {
        if (const auto it = params.find(name); it != params.end()) {
            const auto parsed = ParseDate(it->second);
            if (!parsed) {
                error = fmt::format("{}: must be a date as YYYY-MM-DD", name);
                return std::nullopt;
            }
            *day = *parsed;
        }
    }
    if (range.fromDay > range.toDay) {
        error = "from: must not come after to";
        return std::nullopt;
    }
    // The difference is one less than the number of days, so exactly 3660 days still pass.
    if (range.toDay - range.fromDay >= kLongestRange) {
        error = fmt::format("the range is longer than {} days", kLongestRange);
        return std::nullopt;
    }
    if (const auto it = params.find("version"); it != params.end()) range.version = it->second;
    if (const auto it = params.find("os"); it != params.end()) range.os = it->second;
    // An empty "group" means no group filter, the same as leaving it out.
    if (const auto it = params.find("group"); it != params.end() && !it->second.empty()) {
        // Split at the last colon: "speed:2" is test "speed", group 2. Without a colon `group`
        // stays none, and the check below stops before the name is looked at.
        const size_t colon = it->second.rfind(':');
        const std::optional<int64_t> group =
            colon == std::string::npos ? std::nullopt : WholeNumber(it->second.substr(colon + 1), -1000000, 1000000);
        if (!group || !IsAbTestName(std::string_view(it->second).substr(0, colon))) {
            error = "group: must be TEST:GROUP, a test's name (letters, digits, '_') and a whole number";
            return std::nullopt;
        }
        range.abTest = it->second.substr(0, colon);
        range.abGroup = *group;
    }
    return range;
}

// ---- the endpoints ----

Dashboard::Answer Dashboard::Api(std::string_view endpoint, const Params& params) {
    // The format is checked before the store is asked anything, so a wrong one costs no query.
    bool csv = false;
    if (const auto it = params.find("format"); it != params.end()) {
        if (it->second != "json" && it->second != "csv") return {400, "format: must be json or csv"};
        csv = it->second == "csv";
    }
    json out = json::object();
    std::string rows;  // the member a CSV answer holds
    // It reads `out`, `rows` and `csv` by reference when called, so a branch must have set the
    // first two by then. `rows` must name a member of `out` that holds an array of objects; in a
    // CSV answer the other members are dropped.
    auto answer = [&]() -> Answer {
        if (!csv) return {200, Dump(out)};
        // The columns of a table that came out empty.
        static const std::map<std::string, std::vector<std::string>> kHeaders = {
            {"apps", {"app", "records", "first", "last"}},
            {"types", {"type", "records"}},
            {"records", {"received_ms", "record"}},
            {"days", {"day"}},
            {"levels", {"level", "players"}},
            {"cohorts", {"week", "installs"}},
            {"comparisons", {"test", "metric", "group_a", "group_b", "value_a", "value_b", "difference", "low", "high", "p", "verdict"}},
            {"reasons", {"reason", "records"}}};
        // "days" and "levels" each serve two endpoints, so their headers hold columns common to
        // both.
        const auto header = kHeaders.find(rows);
        return {200, Csv(out[rows], header != kHeaders.end() ? header->second : std::vector<std::string>{}), "text/csv; charset=utf-8"};
    };

    if (endpoint == "apps") {
        json apps = json::array();
        for (const AppSummary& a : store_.Apps()) {
            apps.push_back({{"app", a.app}, {"records", a.records}, {"first", DateText(a.firstDay)}, {"last", DateText(a.lastDay)}});
        }
        out["apps"] = apps;
        rows = "apps";
        return answer();
    }
    std::string error;
    if (endpoint == "counts") {
        // The whole history unless a range is asked for: the load driver's exact count reads it.
        CountFilter filter;
        if (const auto it = params.find("sid"); it != params.end()) {
            if (it->second.size() > kLongestParam) return {400, fmt::format("sid: longer than {} bytes", kLongestParam)};
            filter.sid = it->second;
        }
        // One of these is enough to bring in RangeOf with all its defaults: "os" alone also limits
        // the count to the default app and its last 30 days. With "app" alone the count covers
        // that app's whole history, and with none of them no app or range is set.
        if (params.count("from") || params.count("to") || params.count("version") || params.count("os") || params.count("group")) {
            filter.range = RangeOf(params, error);
            if (!filter.range) return {400, error};
        } else if (const auto it = params.find("app"); it != params.end()) {
            if (it->second.size() > kLongestParam) return {400, fmt::format("app: longer than {} bytes", kLongestParam)};
            filter.app = it->second;
        }
        const TypeCounts counts = store_.Counts(filter);
        if (!csv) {
            for (const auto& [type, n] : counts) out[type] = n;
            return answer();
        }
        // JSON is a plain object of type to count. CSV needs rows of named columns, so the same
        // counts are laid out again as a table.
        json table = json::array();
        for (const auto& [type, n] : counts) table.push_back({{"type", type}, {"records", n}});
        out["types"] = table;
        rows = "types";
        return answer();
    }

    // The endpoints below all work on a range. It is settled before the name is matched, so bad
    // parameters give 400 even for a name that would end in 404.
    const std::optional<DayRange> range = RangeOf(params, error);
    if (!range) return {400, error};
    // The range as used, defaults filled in, so that the reader can see which app and days the
    // figures stand for.
    out["range"] = {{"app", range->app}, {"from", DateText(range->fromDay)}, {"to", DateText(range->toDay)},
                    {"version", range->version}, {"os", range->os},
                    {"group", range->abTest.empty() ? std::string() : fmt::format("{}:{}", range->abTest, range->abGroup)}};
    const int64_t today = Today();

    if (endpoint == "records") {
        int limit = 50;
        if (const auto it = params.find("limit"); it != params.end()) {
            const auto v = WholeNumber(it->second, 1, 1000);
            if (!v) return {400, "limit: must be a whole number from 1 to 1000"};
            limit = static_cast<int>(*v);
        }
        json records = json::array();
        for (const StoredRecord& r : store_.LastRecords(*range, limit)) {
            records.push_back({{"received_ms", r.receivedMs}, {"record", r.text}});
        }
        out["records"] = records;
        rows = "records";
    } else if (endpoint == "daily") {
        json days = json::array();
        for (const DayActivity& d : store_.Daily(*range)) {
            days.push_back({{"day", DateText(d.day)}, {"installs", d.installs}, {"sessions", d.sessions}, {"players", d.players}});
        }
        out["days"] = days;
        rows = "days";
    } else if (endpoint == "active") {
        json days = json::array();
        // Kept, because it is walked twice: forwards for the rows, then backwards for the tiles.
        // The backward search relies on the days being in ascending order.
        const std::vector<ActiveDay> active = store_.Active(*range);
        for (const ActiveDay& a : active) {
            days.push_back({{"day", DateText(a.day)}, {"dau", a.daily}, {"wau", a.weekly}, {"mau", a.monthly},
                            {"stickiness", Fraction(a.daily, a.monthly)}});
        }
        out["days"] = days;
        // The tiles: the range's last day that has come.
        const auto last = std::find_if(active.rbegin(), active.rend(), [&](const ActiveDay& a) { return a.day <= today; });
        if (last != active.rend()) {
            out["last"] = {{"day", DateText(last->day)}, {"dau", last->daily}, {"wau", last->weekly}, {"mau", last->monthly},
                           {"stickiness", Fraction(last->daily, last->monthly)}};
        } else {
            // The whole range lies ahead of today, or the store gave no days.
            out["last"] = nullptr;
        }
        rows = "days";
    } else if (endpoint == "sessions") {
        const SessionFigures s = store_.Sessions(*range, LengthEdges());
        json buckets = json::array();
        for (size_t i = 0; i < s.buckets.size(); ++i) {
            buckets.push_back({{"from_seconds", i == 0 ? 0 : s.edgesSeconds[i - 1]},
                               {"to_seconds", i < s.edgesSeconds.size() ? json(s.edgesSeconds[i]) : json(nullptr)},
                               {"sessions", s.buckets[i]}});
        }
        out["sessions"] = s.sessions;
        // Null without sessions, as a median of 0 seconds would look like a measurement.
        out["median_seconds"] = s.sessions ? json(static_cast<double>(s.medianMs) / 1000) : json(nullptr);
        out["p90_seconds"] = s.sessions ? json(static_cast<double>(s.p90Ms) / 1000) : json(nullptr);
        out["player_days"] = s.playerDays;
        out["sessions_per_player_day"] = s.playerDays ? json(static_cast<double>(s.sessions) / static_cast<double>(s.playerDays))
                                                      : json(nullptr);
        out["buckets"] = buckets;
        rows = "buckets";
    } else if (endpoint == "funnel") {
        json levels = json::array();
        // Carries each row's players to the next for its drop. The comparison is with the row
        // before in the store's order, so if a level number is missing, the drop spans the gap.
        int64_t before = 0;
        for (const LevelFigures& f : store_.Funnel(*range)) {
            levels.push_back(LevelJson(f, before));
            before = f.playersReached;
        }
        out["levels"] = levels;
        json model = json::array();
        // Without a model "model" stays an empty array. The predicted curves go out in JSON only,
        // since the CSV answer holds "levels".
        if (model_) {
            for (const ModelCurve& c : model_->curves()) {
                json points = json::array();
                for (const ModelPoint& p : c.points) points.push_back({{"level", p.level}, {"rate", p.rate}, {"low", p.low}, {"high", p.high}});
                model.push_back({{"label", c.label}, {"points", points}});
            }
        }
        out["model"] = model;
        rows = "levels";
    } else if (endpoint == "stops") {
        json levels = json::array();
        int64_t players = 0;
        const std::vector<LevelPlayers> stops = store_.LastLevels(*range);
        // The total is needed before the first share can be worked out, hence two passes: 3 of 12
        // players give 0.25.
        for (const LevelPlayers& l : stops) players += l.players;
        for (const LevelPlayers& l : stops) {
            levels.push_back({{"level", l.level}, {"players", l.players}, {"share", Fraction(l.players, players)}});
        }
        out["levels"] = levels;
        out["players"] = players;
        rows = "levels";
    } else if (endpoint == "retention") {
        std::map<int64_t, Back> weeks;
        Back all;
        for (const Cohort& c : store_.Retention(*range)) {
            // WeekOf puts days 4 to 10 all on day 4, a Monday. The map is keyed by that day, so
            // the cohorts come out in order of time.
            weeks[WeekOf(c.day)].Add(c, today);
            // Summed from the players, not averaged over the weeks: 10 of 100 and 5 of 10 back
            // give 15 of 110, about 0.14, and not the 0.30 of the two rates' mean.
            all.Add(c, today);
        }
        json cohorts = json::array();
        for (const auto& [week, back] : weeks) cohorts.push_back(back.Row({{"week", DateText(week)}}));
        out["cohorts"] = cohorts;
        out["average"] = all.Row({{"week", "average"}});
        // Reads day 30, so kRetentionDays must not be set below 30.
        out["tiles"] = {{"d1", all.Rate(1)}, {"d7", all.Rate(7)}, {"d30", all.Rate(30)}};
        rows = "cohorts";
    } else if (endpoint == "ads") {
        const AdFigures a = store_.Ads(*range);
        // Per player-day, so ranges of different lengths can be compared; null without
        // player-days.
        auto perPlayerDay = [&](int64_t n) { return Fraction(n, a.playerDays); };
        json placements = json::array();
        // The three placements share one set of keys, with null for requests and fills, so they
        // fit one table. What counts as a completion differs by placement, which is why each row
        // says it in words.
        placements.push_back({{"placement", "interstitial"}, {"requests", nullptr}, {"fills", nullptr},
                              {"impressions", a.interstitialsShown}, {"completions", a.interstitialsClosed},
                              {"completion_rate", Fraction(a.interstitialsClosed, a.interstitialsShown)},
                              {"completion_means", "closed (AdFinished Interstitial) per impression"},
                              {"impressions_per_daily_player", perPlayerDay(a.interstitialsShown)}});
        placements.push_back({{"placement", "rewarded"}, {"requests", nullptr}, {"fills", nullptr},
                              {"impressions", a.rewardedShown}, {"completions", a.rewardedCompleted},
                              {"completion_rate", Fraction(a.rewardedCompleted, a.rewardedShown)},
                              {"completion_means", "watched to the reward (AdFinished Rewarded, Success 1) per impression"},
                              {"impressions_per_daily_player", perPlayerDay(a.rewardedShown)}});
        // Clicks stand in for completions here, so this completion rate is a click rate and not
        // comparable with the other two.
        placements.push_back({{"placement", "banner"}, {"requests", nullptr}, {"fills", nullptr},
                              {"impressions", a.bannersShown}, {"completions", a.bannerClicks},
                              {"completion_rate", Fraction(a.bannerClicks, a.bannersShown)},
                              {"completion_means", "clicks (BannerClicked) per impression"},
                              {"impressions_per_daily_player", perPlayerDay(a.bannersShown)}});
        out["placements"] = placements;
        out["rewarded_closed"] = a.rewardedFinished;
        out["continues"] = a.continues;
        out["continues_per_rewarded_completion"] = Fraction(a.continues, a.rewardedCompleted);
        out["player_days"] = a.playerDays;
        rows = "placements";
    } else if (endpoint == "abtests") {
        json tests = json::array();
        json comparisons = json::array();  // the CSV's rows
        const std::vector<GroupFigures> groups = store_.AbTests(*range);
        for (size_t from = 0; from < groups.size();) {
            // Takes the run of neighbouring rows with the same test, [from, to). The store must
            // list a test's groups together; a test split into two runs would come out as two
            // tests.
            size_t to = from;
            while (to < groups.size() && groups[to].test == groups[from].test) ++to;
            const std::string& test = groups[from].test;
            json t = {{"test", test}};
            // The groups' D1 and D7 of the installs old enough for them.
            std::vector<Back> backs(to - from);
            json members = json::array();
            for (size_t i = from; i < to; ++i) {
                // `backs` starts at 0 for the test's first group, hence i - from.
                for (const Cohort& c : groups[i].cohorts) backs[i - from].Add(c, today);
                members.push_back({{"group", groups[i].group}, {"players", groups[i].players},
                                   {"installs", backs[i - from].installs}, {"few", groups[i].players < kFewPlayers}});
            }
            t["groups"] = members;
            const auto split = splits_.find(test);
            // A null pointer, for a test without a configured split, makes SampleRatioJson assume
            // an even one.
            t["sample_ratio"] = SampleRatioJson(std::span(groups).subspan(from, to - from),
                                                split == splits_.end() ? nullptr : &split->second);
            json metrics = json::array();
            // The first group listed is the baseline for the others, so three groups give two
            // comparisons per metric and a single group gives none.
            const GroupFigures& base = groups[from];
            // `compare` returns the difference and the two sample sizes its verdict is judged by.
            // The result goes both into the metric's own list and, with test and metric in front,
            // into the flat rows for CSV.
            auto metric = [&](const char* key, const char* label, auto compare) {
                json m = {{"metric", key}, {"label", label}, {"comparisons", json::array()}};
                for (size_t i = from + 1; i < to; ++i) {
                    const auto [d, na, nb] = compare(base, groups[i], backs[0], backs[i - from]);
                    json c = DifferenceJson(d, na, nb, base.group, groups[i].group);
                    m["comparisons"].push_back(c);
                    json row = {{"test", test}, {"metric", key}};
                    row.update(c);
                    comparisons.push_back(row);
                }
                metrics.push_back(m);
            };
            for (int day : {1, 7}) {
                metric(day == 1 ? "d1" : "d7", day == 1 ? "D1 retention" : "D7 retention",
                       [day](const GroupFigures&, const GroupFigures&, const Back& a, const Back& b) {
                           const size_t n = static_cast<size_t>(day);
                           // The eligible installs are the sample, not the group's players. A
                           // group of 500 with only 40 installs at least 7 days old is below
                           // kEnoughPlayers for D7, though it may be large enough for the other
                           // metrics.
                           return std::tuple{CompareProportions(a.returned[n], a.eligible[n], b.returned[n], b.eligible[n]),
                                             a.eligible[n], b.eligible[n]};
                       });
            }
            for (auto [key, label, field] :
                 {std::tuple{"levels_cleared", "levels cleared per player", &GroupFigures::levelsCleared},
                  std::tuple{"interstitials", "interstitials per player", &GroupFigures::interstitials},
                  std::tuple{"rewarded_completed", "rewarded completions per player", &GroupFigures::rewardedCompleted}}) {
                const auto sums = field;  // a structured binding is not captured before C++20's later compilers
                metric(key, label, [sums](const GroupFigures& a, const GroupFigures& b, const Back&, const Back&) {
                    // `sums` is a pointer to member that picks which of the three totals is
                    // compared, so one lambda serves them all. The mean is taken over all the
                    // group's players.
                    const PlayerSums &x = a.*sums, &y = b.*sums;
                    return std::tuple{CompareMeans(a.players, x.sum, x.squares, b.players, y.sum, y.squares), a.players, b.players};
                });
            }
            t["metrics"] = metrics;
            tests.push_back(t);
            from = to;
        }
        out["tests"] = tests;
        out["comparisons"] = comparisons;
        rows = "comparisons";
    } else if (endpoint == "quarantine") {
        json reasons = json::array();
        // Added up from the reasons, so "in_range" always equals the sum of the rows above it.
        int64_t total = 0;
        for (const QuarantineReason& q : store_.Quarantined(*range)) {
            reasons.push_back({{"reason", q.reason}, {"records", q.records}});
            total += q.records;
        }
        out["reasons"] = reasons;
        out["in_range"] = total;  // arrived on the range's days
        // All there are, and the latest kept aside, whatever their day, with what they held.
        const QuarantineFigures all = store_.Quarantine(20);
        out["records"] = all.records;
        json last = json::array();
        for (const auto& e : all.last) last.push_back({{"received_ms", e.receivedMs}, {"reason", e.reason}, {"record", e.text}});
        out["last"] = last;
        rows = "reasons";
    } else {
        return {404, fmt::format("no endpoint /api/{}", endpoint)};
    }
    return answer();
}

}  // namespace glowshot::collector
