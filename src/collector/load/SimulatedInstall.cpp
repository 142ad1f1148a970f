/*
 * Generates the log of one made-up player, session by session, from a single seeded generator.
 * Next is the way in: while its queue is short it plays a whole session, which plays runs, and
 * each event goes through Log, which moves the install's clock on and queues one finished record.
 * The level, the clock and the queue outlast a session, so successive calls continue the same
 * life.
 */
#include "collector/load/SimulatedInstall.h"

#include <fmt/format.h>

#include <algorithm>

#include "analytics/RecordWriter.h"
#include "analytics/Value.h"
#include "analytics/WireNames.h"

namespace glowshot::collector {

namespace za = Zentrofa::Analytics;
namespace Wire = Zentrofa::Analytics::Wire;

SimulatedInstall::SimulatedInstall(InstallPlan plan, uint64_t seed) : plan_(std::move(plan)), random_(seed) {
    udid_ = Hex(32);
    idfa_ = Hex(8) + "-" + Hex(4) + "-4" + Hex(3) + "-a" + Hex(3) + "-" + Hex(12);
    group_ = Uniform() < 0.5 ? 1 : 2;
    now_ = plan_.firstMs;
}

double SimulatedInstall::Uniform() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }

// Both ends are included: Between(1, 5) adds a remainder of 0 to 4 to 1. high must not be below
// low; at low - 1 the modulo would divide by zero.
int64_t SimulatedInstall::Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(random_() % static_cast<uint64_t>(high - low + 1));
}

// Each draw gives 16 digits, padded with zeros, and the surplus is cut: Hex(3) uses up a whole
// draw, Hex(32) two.
std::string SimulatedInstall::Hex(size_t digits) {
    std::string out;
    while (out.size() < digits) out += fmt::format("{:016x}", random_());
    out.resize(digits);
    return out;
}

// Sessions are played whole, so records beyond n stay queued and open the next call's result.
std::vector<std::string> SimulatedInstall::Next(size_t n) {
    while (pending_.size() < n) PlaySession();
    std::vector<std::string> out(std::make_move_iterator(pending_.begin()),
                                 std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(n)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

// The record as the package builds it: the default parameters, the A/B group, the user properties, the event's own.
void SimulatedInstall::Log(std::string_view type, std::initializer_list<std::pair<std::string_view, std::string>> strings,
                           std::initializer_list<std::pair<std::string_view, int64_t>> numbers) {
    now_ += Between(1, 400);  // every record its own millisecond
    za::RecordWriter writer([] { return std::string("00000000-0000-4000-8000-000000000000"); });
    const za::RecordWriter::InvalidType none;
    writer.Add(Wire::kType, za::Value(std::string(type)), none);
    writer.Add(Wire::kTime, za::Value(now_), none);
    writer.Add(Wire::kSid, za::Value(sid_), none);
    writer.Add(Wire::kAppId, za::Value(plan_.appId), none);
    writer.Add(Wire::kVersion, za::Value(plan_.version), none);
    writer.Add(Wire::kOs, za::Value("android"), none);
    writer.Add(Wire::kOsVersion, za::Value(int32_t{30}), none);
    writer.Add(Wire::kUdid, za::Value(udid_), none);
    writer.Add(std::string(Wire::kAbPrefix) + "levelEndInterstitial", za::Value(int32_t{group_}), none);
    writer.Add(Wire::kIdfa, za::Value(idfa_), none);
    for (const auto& [key, value] : strings) writer.Add(key, za::Value(value), none);
    for (const auto& [key, value] : numbers) writer.Add(key, za::Value(value), none);
    pending_.push_back(writer.Text());
}

// The id joins level and ring: level 3, ring 2 is 302. A negative score means the event carries
// none, while 0 is written.
void SimulatedInstall::LogLevel(std::string_view type, int ring, int64_t score) {
    const std::string id = std::to_string(level_ * 100 + ring);
    if (score >= 0) Log(type, {{Wire::kLevelId, id}}, {{Wire::kScore, score}});
    else Log(type, {{Wire::kLevelId, id}});
}

// Every session but the first starts 10 minutes to 8 hours after the last record, plus 0 to 3
// whole days. The install event is logged once, ahead of the first session start.
void SimulatedInstall::PlaySession() {
    // A new process: a new session id; sessions come hours or days apart.
    if (installed_) now_ += Between(0, 3) * 86400000 + Between(600000, 8 * 3600000);
    sid_ = Hex(32);
    if (!installed_) Log(Wire::kInstall);
    installed_ = true;
    Log(Wire::kSessionStart);
    for (int runs = static_cast<int>(Between(1, 5)); runs > 0; --runs) PlayRun();
}

void SimulatedInstall::PlayRun() {
    // A run goes on from level to level until the ship is hit with its continue used or refused.
    bool continued = false;
    int64_t score = 0;
    // The clear chance is capped below 1, so a run ends sooner or later. With skill 0.9 it is 0.9
    // at level 1, 0.6 at level 51, and stays at 0.2 from level 118.
    for (;;) {
        // A ring's clear chance falls with the level; the skill sets where it starts.
        const double ring = std::clamp(plan_.skill - 0.006 * (level_ - 1), 0.2, 0.99);
        LogLevel(Wire::kLevelStart, 1);
        int r = 1;
        while (r <= 3) {
            now_ += Between(8000, 40000);
            if (Uniform() < ring) {
                score += 20 * level_;
                LogLevel(Wire::kLevelSuccess, r);
                if (r < 3) LogLevel(Wire::kLevelStart, r + 1);
                ++r;
                continue;
            }
            LogLevel(Wire::kLevelFailed, r, score);
            // After a continue, the second failure ends the run without a draw. A video watched to
            // the end resumes the same ring r, with no new level start.
            if (continued || Uniform() < 0.5) break;  // one continue per run, when the player takes it
            continued = true;
            Log(Wire::kAdDisplayed, {{Wire::kAdType, std::string(Wire::kRewardedAd)}, {Wire::kAdSource, "Continue"}, {Wire::kLevelId, std::to_string(level_ * 100 + r)}});
            const bool watched = Uniform() < 0.85;
            Log(Wire::kAdFinished, {{Wire::kAdtype, std::string(Wire::kRewardedFinished)}}, {{Wire::kSuccess, watched ? 1 : 0}});
            if (!watched) break;
            LogLevel(Wire::kLevelResumed, r);
        }
        // r passes 3 only when all three rings were cleared; the breaks above leave it on the lost
        // ring.
        if (r <= 3) break;
        // Raised before the ad, so the ad carries the new level's first ring: 201 after level 1.
        // level_ is a member, so the next run starts at the level where this one failed.
        ++level_;
        // The level-up's interstitial: every level, or every second one in group 2.
        if (group_ == 1 || level_ % 2 == 0) {
            Log(Wire::kAdDisplayed, {{Wire::kAdType, std::string(Wire::kInterstitialAd)}, {Wire::kAdSource, "Interstitial"},
                                 {Wire::kLevelId, std::to_string(level_ * 100 + 1)}});
            Log(Wire::kAdFinished, {{Wire::kAdtype, std::string(Wire::kInterstitialFinished)}});
        }
    }
    // Back to the menu: its interstitial.
    Log(Wire::kAdDisplayed, {{Wire::kAdType, std::string(Wire::kInterstitialAd)}, {Wire::kAdSource, "Interstitial"}, {Wire::kLevelId, std::to_string(level_ * 100 + 1)}});
    Log(Wire::kAdFinished, {{Wire::kAdtype, std::string(Wire::kInterstitialFinished)}});
}

}  // namespace glowshot::collector
