#pragma once
// What the stores answer for the dashboard: plain counts over one app, a
// range of days (UTC, of the records' own "time") and the filters. Rates,
// intervals and tests are the dashboard's work, the same for every store.
//
// Definitions every store keeps: an install is an "install" record; a
// player is a device ("udid"); a session is a "sid". A player's install day
// is the day of their earliest install record, their group in an A/B test
// the group of their earliest record that carries the test.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glowshot::collector {

struct DayRange {
    DayRange() = default;
    DayRange(std::string app_, int64_t from, int64_t to) : app(std::move(app_)), fromDay(from), toDay(to) {}

    std::string app;
    int64_t fromDay = 0, toDay = 0;  // days since 1970, both included
    // Filters, empty for all: the records' "version" and "os"; players in one group of one A/B test.
    std::string version, os;
    std::string abTest;  // without the "ab_" prefix; a plain identifier
    int64_t abGroup = 0;
};

struct AppSummary {
    std::string app;
    int64_t records = 0;
    int64_t firstDay = 0, lastDay = 0;
};

struct DayActivity {
    int64_t day = 0;
    int64_t installs = 0;  // "install" records
    int64_t sessions = 0;  // sessions that began that day
    int64_t players = 0;   // distinct players with a record that day
};

// Distinct players with a record on the day, in the 7 and the 30 days ending with it.
struct ActiveDay {
    int64_t day = 0;
    int64_t daily = 0, weekly = 0, monthly = 0;
};

// Sessions that began in the range: their length is the last record's time minus the first's.
struct SessionFigures {
    int64_t sessions = 0;
    int64_t medianMs = 0, p90Ms = 0;
    std::vector<int64_t> edgesSeconds;  // bucket i holds lengths < edgesSeconds[i] (and >= the edge before)
    std::vector<int64_t> buckets;       // edgesSeconds.size() + 1 counts; the last is open
    int64_t playerDays = 0;             // (player, day) pairs with a session begun: the sessions' denominator
};

// One level: a level starts with "level_start" of its first ring (level_id L01), is cleared with
// "level_success" of its third (L03) and failed with any "level_failed" of its rings. A player
// reaches a level with their earliest start of it, and clears it with their earliest clear.
struct LevelFigures {
    int64_t level = 0;
    int64_t playersReached = 0, playersCleared = 0;  // players whose earliest start (clear) fell in the range
    int64_t attempts = 0, clears = 0, fails = 0;     // records
};

struct LevelPlayers {
    int64_t level = 0;
    int64_t players = 0;
};

// Players by their install day, and how many of them started a session n days later (n = 0..30).
struct Cohort {
    int64_t day = 0;
    int64_t installs = 0;
    std::vector<int64_t> returned;  // kRetentionDays + 1 counts
};
constexpr int kRetentionDays = 30;

struct AdFigures {
    int64_t interstitialsShown = 0;   // ad_displayed INTERSTITIAL
    int64_t interstitialsClosed = 0;  // AdFinished Interstitial
    int64_t rewardedShown = 0;        // ad_displayed REWARDED
    int64_t rewardedFinished = 0;     // AdFinished Rewarded
    int64_t rewardedCompleted = 0;    // ... with Success 1
    int64_t bannersShown = 0;         // ad_displayed BANNER
    int64_t bannerClicks = 0;         // BannerClicked
    int64_t continues = 0;            // level_resumed
    int64_t playerDays = 0;           // (player, day) pairs with a record: impressions per daily player
};

// A sum over the players of a group, with what a test of its mean needs.
struct PlayerSums {
    double sum = 0, squares = 0;
};

struct GroupFigures {
    std::string test;  // without the "ab_" prefix
    int64_t group = 0;
    int64_t players = 0;  // players of the group with a record in the range
    // Over those players, each one's total in the range.
    PlayerSums levelsCleared, interstitials, rewardedCompleted;
    // The group's players installed in the range, by install day: D1 and D7 (returned[1], returned[7]).
    std::vector<Cohort> cohorts;
};

struct StoredRecord {
    int64_t receivedMs = 0;
    std::string text;
};

// Records kept aside because they failed a check, by the reason.
struct QuarantineReason {
    std::string reason;
    int64_t records = 0;
};

using TypeCounts = std::map<std::string, int64_t>;

struct CountFilter {
    CountFilter() = default;
    CountFilter(std::optional<std::string> sid_, std::optional<std::string> app_) : sid(std::move(sid_)), app(std::move(app_)) {}

    std::optional<std::string> sid, app;
    std::optional<DayRange> range;  // the app, days and filters; overrides `app`
};

}  // namespace glowshot::collector
