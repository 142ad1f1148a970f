/*
 * Describes a run's starting conditions as named header values and puts them back for a replay.
 * Describe writes what the process holds at the start; BuildProblem and TableProblem compare a
 * header with this build and its level table, ApplyStart restores stored values, seed and ads
 * behaviour, and PlayOptions rebuilds the session's options. Both directions rely on the same key
 * names and text formats, so a change on one side needs the same change on the other.
 */
#include "drivers/replay/RunHeader.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "BuildId.h"  // made by the build: GLOWSHOT_BUILD_ID
#include "analytics/ABTest.h"
#include "analytics/Analytics.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Screen.h"
#include "game/flow/GameManager.h"
#include "drivers/replay/RunRecorder.h"
#include "drivers/replay/StateHash.h"
#include "device/AdsSdk.h"
#include "presentation/AudioManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

using engine::PlayerPrefs;
using engine::replay::RecordingHeader;
using device::AdsBehaviour;

namespace {

constexpr const char* kStored = "stored.";  // a stored value's key follows

struct StoredKey {
    std::string key;
    bool real;  // stored as a float
};

// Describe and ApplyStart both walk this list, so a value added here is recorded and restored
// alike. The flag must match the type the game stores under that key, since it picks the float or
// the int accessors.
std::vector<StoredKey> StoredKeys() {
    return {{GameManager::kLevelKey, false},
            {GameManager::kHighScoreKey, false},
            {AudioManager::kCanPlaySoundKey, false},
            {Zentrofa::Analytics::Analytics::kInstallLoggedKey, false},
            {std::string(Zentrofa::Analytics::ABTest::kPrefPrefix) + AnalyticsManager::kInterstitialTest, true}};
}

}  // namespace

std::string RunHeader::BuildId() { return GLOWSHOT_BUILD_ID; }

RecordingHeader RunHeader::Describe(uint64_t seed, bool session, const AutoplaySession::Options& play, bool window) {
    RecordingHeader h;
    h.Set("build", BuildId());
    // Sixteen zero-padded hex digits, so 0x2a becomes 000000000000002a; TableProblem compares this
    // text, so it must format the hash the same way.
    h.Set("table", fmt::format("{:016x}", StateHash::OfLevelTable()));
    h.Set("hashParts", StateHash::PartNames());
    h.Set("seed", fmt::format("{}", seed));  // all 64 bits, which CBOR's signed numbers would not keep
    h.Set("window", int64_t{window});
    h.Set("width", int64_t{engine::Screen::width()});
    h.Set("height", int64_t{engine::Screen::height()});
    h.Set("online", int64_t{RunRecorder::OnlineNow()});
    for (const StoredKey& k : StoredKeys()) {
        // A value that was never stored is left out rather than written as a default, and
        // ApplyStart then leaves it alone too.
        if (!PlayerPrefs::HasKey(k.key)) continue;
        if (k.real) h.Set(kStored + k.key, static_cast<double>(PlayerPrefs::GetFloat(k.key)));
        else h.Set(kStored + k.key, int64_t{PlayerPrefs::GetInt(k.key)});
    }
    const AdsBehaviour& ads = device::AdsSdk::behaviour;
    h.Set("adsFill", int64_t{static_cast<int>(ads.fill)});
    h.Set("adsViewer", int64_t{static_cast<int>(ads.viewer)});
    h.Set("session", int64_t{session});
    if (session) {
        h.Set("player", play.player.Name());
        h.Set("runs", int64_t{play.runs});
        h.Set("gameSeconds", play.gameSeconds);
        h.Set("maxRunSeconds", play.maxRunSeconds);
        h.Set("mistakes", static_cast<double>(play.bot.mistakeChance));
    }
    return h;
}

std::string RunHeader::BuildProblem(const RecordingHeader& h) {
    const std::string build = h.Text("build");
    if (build != BuildId()) {
        return fmt::format("the recording was made by build {:?}; this is build {:?}", build, BuildId());
    }
    if (h.Text("hashParts") != StateHash::PartNames()) return "the recording checks other parts of the state";
    uint64_t seed = 0;
    // Formatting the parsed number again and comparing it with the text catches what strtoull lets
    // through: "12x" parses as 12 and comes back as "12", and a number too large for 64 bits comes
    // back as the largest one.
    if (fmt::format("{}", seed = std::strtoull(h.Text("seed").c_str(), nullptr, 10)) != h.Text("seed")) {
        return "the recording's seed is not a number";
    }
    if (SessionPlayed(h) && !PlayerChoice::Parse(h.Text("player"))) {
        return fmt::format("the recording names no player this build knows ({:?})", h.Text("player"));
    }
    return {};
}

std::string RunHeader::TableProblem(const RecordingHeader& h) {
    const std::string table = fmt::format("{:016x}", StateHash::OfLevelTable());
    if (h.Text("table") == table) return {};
    return fmt::format("the recording was played on another level table ({} here, {} in the recording)", table,
                       h.Text("table"));
}

void RunHeader::ApplyStart(const RecordingHeader& h) {
    for (const StoredKey& k : StoredKeys()) {
        const std::string key = kStored + k.key;
        if (!h.Has(key)) continue;
        if (k.real) PlayerPrefs::SetFloat(k.key, static_cast<float>(h.Real(key)));
        else PlayerPrefs::SetInt(k.key, static_cast<int>(h.Int(key)));
    }
    engine::Random::InitState(std::strtoull(h.Text("seed").c_str(), nullptr, 10));
    AdsBehaviour& ads = device::AdsSdk::behaviour;
    const int64_t fill = h.Int("adsFill"), viewer = h.Int("adsViewer");
    // A number outside the accepted range is ignored and the current behaviour stays, so no value
    // past Flaky is cast to the enum.
    if (fill >= 0 && fill <= static_cast<int>(AdsBehaviour::Fill::Flaky)) ads.fill = static_cast<AdsBehaviour::Fill>(fill);
    if (viewer >= 0 && viewer <= static_cast<int>(AdsBehaviour::Viewer::CloseEarly)) {
        ads.viewer = static_cast<AdsBehaviour::Viewer>(viewer);
    }
}

bool RunHeader::SessionPlayed(const RecordingHeader& h) { return h.Int("session") != 0; }

AutoplaySession::Options RunHeader::PlayOptions(const RecordingHeader& h) {
    AutoplaySession::Options play;
    if (const auto player = PlayerChoice::Parse(h.Text("player"))) play.player = *player;
    // The clamp comes before the narrowing cast: 0 runs becomes 1, and a count beyond int's range
    // becomes INT32_MAX instead of wrapping.
    play.runs = static_cast<int>(std::clamp<int64_t>(h.Int("runs", play.runs), 1, INT32_MAX));
    play.gameSeconds = h.Real("gameSeconds", play.gameSeconds);
    play.maxRunSeconds = h.Real("maxRunSeconds", play.maxRunSeconds);
    play.bot.mistakeChance = static_cast<float>(h.Real("mistakes", play.bot.mistakeChance));
    return play;
}

}  // namespace glowshot
