#include "collector/dashboard/Dashboard.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "stats/BalanceStats.h"
#include "collector/wire/Days.h"

namespace glowshot::collector {

namespace {

using nlohmann::json;

constexpr int64_t kDefaultDays = 30;
constexpr int64_t kLongestRange = 3660;  // days
constexpr size_t kLongestParam = 256;   // bytes: an app id or a session id

// Outside text (an app id asked for) may be broken UTF-8: shown with U+FFFD, never thrown over.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json RangeJson(const DayRange& r) {
    return {{"app", r.app}, {"from", DateText(r.fromDay)}, {"to", DateText(r.toDay)}};
}

json Fraction(int64_t part, int64_t whole) {
    return whole > 0 ? json(static_cast<double>(part) / static_cast<double>(whole)) : json(nullptr);
}

// Clear rate per attempt with its 95 % Wilson interval, as glowshot-balance gives its runs'. A level
// started before the range and cleared inside it can show more clears than attempts: capped.
void AddLevel(json& out, const LevelFigures& f) {
    const glowshot::balance::Rate rate{static_cast<int>(std::min(f.clears, f.attempts)), static_cast<int>(f.attempts)};
    json level = {{"level", f.level},        {"players_started", f.playersStarted}, {"players_cleared", f.playersCleared},
                  {"players_failed", f.playersFailed}, {"attempts", f.attempts},   {"clears", f.clears},
                  {"fails", f.fails}};
    if (f.attempts > 0) {
        const glowshot::balance::Interval ci = glowshot::balance::WilsonInterval(rate);
        level["clear_rate"] = rate.value();
        level["clear_low"] = ci.low;
        level["clear_high"] = ci.high;
    } else {
        level["clear_rate"] = level["clear_low"] = level["clear_high"] = nullptr;
    }
    out.push_back(std::move(level));
}

std::optional<int> WholeNumber(const std::string& text, int lowest, int highest) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest) return std::nullopt;
    return v;
}

// `limit` rows, 50 when not asked; none when it is not a whole number from 1 to 1000.
std::optional<int> LimitOf(const Dashboard::Params& params) {
    const auto it = params.find("limit");
    return it == params.end() ? std::optional<int>(50) : WholeNumber(it->second, 1, 1000);
}

const std::array<std::string_view, 11> kEndpoints = {"counts",    "apps", "daily",   "sessions", "funnel",    "stops",
                                                     "retention", "ads",  "abtests", "records",  "quarantine"};

}  // namespace

bool Dashboard::Knows(std::string_view endpoint) {
    return std::find(kEndpoints.begin(), kEndpoints.end(), endpoint) != kEndpoints.end();
}

const std::vector<int64_t>& Dashboard::LengthEdges() {
    static const std::vector<int64_t> edges = {10, 30, 60, 120, 300, 600, 1800};
    return edges;
}

std::optional<DayRange> Dashboard::RangeOf(const Params& params, std::string& error) {
    DayRange range;
    const auto app = params.find("app");
    const bool dated = params.count("from") && params.count("to");
    if (app != params.end() && app->second.size() > kLongestParam) {
        error = fmt::format("app: longer than {} bytes", kLongestParam);
        return std::nullopt;
    }
    // The apps' summary only when something is left to its default: it reads every record.
    std::optional<AppSummary> known;
    if (app == params.end() || !dated) {
        for (const AppSummary& a : store_.Apps()) {
            if (app == params.end() ? !known : a.app == app->second) known = a;
        }
    }
    range.app = app != params.end() ? app->second : known ? known->app : std::string();
    // A device whose clock runs ahead would move the default range past today, where nothing is yet.
    const int64_t today = Today();
    const int64_t last = !known ? today : known->lastDay > today && known->firstDay <= today ? today : known->lastDay;
    range.toDay = last;
    range.fromDay = last - (kDefaultDays - 1);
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
    if (range.toDay - range.fromDay >= kLongestRange) {
        error = fmt::format("the range is longer than {} days", kLongestRange);
        return std::nullopt;
    }
    return range;
}

Dashboard::Answer Dashboard::Api(std::string_view endpoint, const Params& params) {
    if (endpoint == "counts") {
        CountFilter filter;
        for (auto [name, into] : {std::pair{"sid", &filter.sid}, std::pair{"app", &filter.app}}) {
            if (const auto it = params.find(name); it != params.end()) {
                if (it->second.size() > kLongestParam) return {400, fmt::format("{}: longer than {} bytes", name, kLongestParam)};
                *into = it->second;
            }
        }
        json out = json::object();
        for (const auto& [type, n] : store_.Counts(filter)) out[type] = n;
        return {200, Dump(out)};
    }
    if (endpoint == "apps") {
        json apps = json::array();
        for (const AppSummary& a : store_.Apps()) {
            apps.push_back({{"app", a.app}, {"records", a.records}, {"first", DateText(a.firstDay)},
                            {"last", DateText(a.lastDay)}});
        }
        return {200, Dump(json{{"apps", apps}})};
    }
    if (endpoint == "records") {
        const std::optional<int> limit = LimitOf(params);
        if (!limit) return {400, "limit: must be a whole number from 1 to 1000"};
        std::string app;
        if (const auto it = params.find("app"); it != params.end()) {
            if (it->second.size() > kLongestParam) return {400, fmt::format("app: longer than {} bytes", kLongestParam)};
            app = it->second;
        }
        json records = json::array();
        for (const StoredRecord& r : store_.LastRecords(app, *limit)) {
            records.push_back({{"received_ms", r.receivedMs}, {"record", r.text}});
        }
        return {200, Dump(json{{"records", records}})};
    }
    if (endpoint == "quarantine") {
        const std::optional<int> limit = LimitOf(params);
        if (!limit) return {400, "limit: must be a whole number from 1 to 1000"};
        const QuarantineFigures q = store_.Quarantine(*limit);
        json last = json::array();
        for (const auto& e : q.last) last.push_back({{"received_ms", e.receivedMs}, {"reason", e.reason}, {"record", e.text}});
        return {200, Dump(json{{"records", q.records}, {"last", last}})};
    }

    std::string error;
    const std::optional<DayRange> range = RangeOf(params, error);
    if (!range) return {400, error};
    json out = {{"range", RangeJson(*range)}};
    if (endpoint == "daily") {
        json days = json::array();
        for (const DayActivity& d : store_.Daily(*range)) {
            days.push_back({{"day", DateText(d.day)}, {"installs", d.installs}, {"sessions", d.sessions},
                            {"players", d.players}});
        }
        out["days"] = days;
    } else if (endpoint == "sessions") {
        const LengthBuckets b = store_.SessionLengths(*range, LengthEdges());
        json buckets = json::array();
        int64_t total = 0;
        for (size_t i = 0; i < b.sessions.size(); ++i) {
            buckets.push_back({{"from_seconds", i == 0 ? 0 : b.edgesSeconds[i - 1]},
                               {"to_seconds", i < b.edgesSeconds.size() ? json(b.edgesSeconds[i]) : json(nullptr)},
                               {"sessions", b.sessions[i]}});
            total += b.sessions[i];
        }
        out["buckets"] = buckets;
        out["sessions"] = total;
    } else if (endpoint == "funnel") {
        json levels = json::array();
        for (const LevelFigures& f : store_.Funnel(*range)) AddLevel(levels, f);
        out["levels"] = levels;
        json model = json::array();
        if (model_) {
            for (const ModelCurve& c : model_->curves()) {
                json points = json::array();
                for (const ModelPoint& p : c.points) {
                    points.push_back({{"level", p.level}, {"rate", p.rate}, {"low", p.low}, {"high", p.high}});
                }
                model.push_back({{"label", c.label}, {"points", points}});
            }
        }
        out["model"] = model;
    } else if (endpoint == "stops") {
        json levels = json::array();
        int64_t players = 0;
        for (const LevelPlayers& l : store_.LastLevels(*range)) {
            levels.push_back({{"level", l.level}, {"players", l.players}});
            players += l.players;
        }
        out["levels"] = levels;
        out["players"] = players;
    } else if (endpoint == "retention") {
        json cohorts = json::array();
        const int64_t today = Today();
        for (const Cohort& c : store_.Retention(*range)) {
            // A day that has not come yet has no retention to show.
            cohorts.push_back({{"day", DateText(c.day)}, {"installs", c.installs}, {"day1", c.day1}, {"day7", c.day7},
                               {"day1_rate", c.day + 1 <= today ? Fraction(c.day1, c.installs) : json(nullptr)},
                               {"day7_rate", c.day + 7 <= today ? Fraction(c.day7, c.installs) : json(nullptr)}});
        }
        out["cohorts"] = cohorts;
    } else if (endpoint == "ads") {
        const AdFigures a = store_.Ads(*range);
        out.update({{"interstitials", a.interstitials},
                    {"rewarded_shown", a.rewardedShown},
                    {"rewarded_finished", a.rewardedFinished},
                    {"rewarded_completed", a.rewardedCompleted},
                    {"rewarded_completion_rate", Fraction(a.rewardedCompleted, a.rewardedFinished)},
                    {"continues", a.continues},
                    {"banner_clicks", a.bannerClicks}});
    } else if (endpoint == "abtests") {
        json tests = json::array();
        for (const GroupFigures& g : store_.AbTests(*range)) {
            if (tests.empty() || tests.back()["test"] != g.test) tests.push_back({{"test", g.test}, {"groups", json::array()}});
            json levels = json::array();
            for (const LevelFigures& f : g.funnel) AddLevel(levels, f);
            tests.back()["groups"].push_back({{"group", g.group}, {"players", g.players}, {"levels", levels}});
        }
        out["tests"] = tests;
    } else {
        return {404, fmt::format("no endpoint /api/{}", endpoint)};
    }
    return {200, Dump(out)};
}

}  // namespace glowshot::collector
