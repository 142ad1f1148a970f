#pragma once
// What the stores answer for the dashboard: plain counts over one app and a
// range of days (UTC, of the records' own "time"). Rates and intervals are
// the dashboard's work, the same for every store.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glowshot::collector {

struct DayRange {
    std::string app;
    int64_t fromDay = 0, toDay = 0;  // days since 1970, both included
};

struct AppSummary {
    std::string app;
    int64_t records = 0;
    int64_t firstDay = 0, lastDay = 0;
};

struct DayActivity {
    int64_t day = 0;
    int64_t installs = 0;  // "install" records
    int64_t sessions = 0;  // distinct "sid"
    int64_t players = 0;   // distinct "udid"
};

// Sessions by length (last record's time minus the first's), in buckets that
// end at the given edges; the last bucket is open.
struct LengthBuckets {
    std::vector<int64_t> edgesSeconds;  // bucket i holds lengths < edgesSeconds[i] (and >= the edge before)
    std::vector<int64_t> sessions;      // edgesSeconds.size() + 1 counts
};

// One level of the funnel: a level starts with "level_start" of its first
// ring (level_id L01), is cleared with "level_success" of its third (L03)
// and failed with any "level_failed" of its rings.
struct LevelFigures {
    int64_t level = 0;
    int64_t playersStarted = 0, playersCleared = 0, playersFailed = 0;  // distinct "udid"
    int64_t attempts = 0, clears = 0, fails = 0;                        // records
};

struct LevelPlayers {
    int64_t level = 0;
    int64_t players = 0;
};

// Players by the day of their first "install", and how many of them started
// a session one day and seven days later.
struct Cohort {
    int64_t day = 0;
    int64_t installs = 0, day1 = 0, day7 = 0;
};

struct AdFigures {
    int64_t interstitials = 0;      // ad_displayed INTERSTITIAL
    int64_t rewardedShown = 0;      // ad_displayed REWARDED
    int64_t rewardedFinished = 0;   // AdFinished Rewarded
    int64_t rewardedCompleted = 0;  // ... with Success 1
    int64_t continues = 0;          // level_resumed
    int64_t bannerClicks = 0;       // BannerClicked
};

struct GroupFigures {
    std::string test;  // without the "ab_" prefix
    int64_t group = 0;
    int64_t players = 0;
    std::vector<LevelFigures> funnel;
};

struct StoredRecord {
    int64_t receivedMs = 0;
    std::string text;
};

using TypeCounts = std::map<std::string, int64_t>;

struct CountFilter {
    std::optional<std::string> sid, app;
};

}  // namespace glowshot::collector
