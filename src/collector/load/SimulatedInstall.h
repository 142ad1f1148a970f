#pragma once
// One simulated install of the game, for the load driver and the benchmarks:
// it plays sessions as a player would (rings cleared or failed by a skill
// and a level's difficulty, continues after a rewarded video, interstitials,
// the A/B test's group) and logs each moment as the record the analytics
// package writes: the same members, in the same order, through its writer.
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace glowshot::collector {

struct InstallPlan {
    std::string appId = "com.zentrofa.glowshot";
    std::string version = "1.0.0";
    int64_t firstMs = 0;     // ms since 1970: the install's first record
    double skill = 0.9;      // a ring's clear chance at level 1; falls with the level
};

class SimulatedInstall {
public:
    SimulatedInstall(InstallPlan plan, uint64_t seed);

    // The next n records of this install's life, oldest first (sessions follow each other without end).
    std::vector<std::string> Next(size_t n);
    const std::string& udid() const { return udid_; }
    int group() const { return group_; }

private:
    void PlaySession();
    void PlayRun();
    void Log(std::string_view type, std::initializer_list<std::pair<std::string_view, std::string>> strings = {},
             std::initializer_list<std::pair<std::string_view, int64_t>> numbers = {});
    void LogLevel(std::string_view type, int ring, int64_t score = -1);
    double Uniform();
    int64_t Between(int64_t low, int64_t high);  // [low, high]
    std::string Hex(size_t digits);

    InstallPlan plan_;
    std::mt19937_64 random_;
    std::string udid_, idfa_, sid_;
    int group_ = 1;  // levelEndInterstitial: 1 or 2
    int level_ = 1;  // the stored level
    int64_t now_ = 0;
    bool installed_ = false;
    std::deque<std::string> pending_;
};

}  // namespace glowshot::collector
