// glowshot: the game. In a window a person plays it (or the bot, with
// --autoplay); headless, or where there is no display, the autoplay bot plays.
// Runs the bot plays start from a fresh data folder of their own each time
// unless --data-dir names one; a data folder another program holds is refused.
// --record keeps the run in a file; --replay plays one again, in a fresh
// temporary data folder, checking the state where the recording did.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommonOptions.h"
#include "app/FlowDemo.h"
#include "app/GameHost.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "engine/Debug.h"
#include "platform/AdsSdk.h"
#include "game/autoplay/AutoplaySession.h"
#include "game/autoplay/PlayerChoice.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "engine/replay/RunRecording.h"
#include "game/replay/RunHeader.h"
#include "scene/GameSettings.h"
#include "scene/MainScene.h"

namespace {

// One of the names --log-level accepts, in any case (checked by its option).
Zentrofa::Analytics::LogLevel ParseLogLevel(std::string name) {
    using Zentrofa::Analytics::LogLevel;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "DEBUG") return LogLevel::DEBUG;
    if (name == "ERROR") return LogLevel::ERROR;
    if (name == "FATAL") return LogLevel::FATAL;
    return LogLevel::WARNING;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    CLI::App app{"Glowshot: a one-finger arcade game"};
    using Check = glowshot::CommonOptions;
    glowshot::CommonOptions common;
    common.AddTo(app, "$XDG_DATA_HOME/glowshot; runs the bot plays: a fresh folder each time, removed at exit");
    bool headless = false, flowDemo = false;
    uint64_t seed = 1;
    int startLevel = 0;  // 0: the saved level
    glowshot::AutoplaySession::Options play;
    glowshot::FlowDemo::Options demo;
    glowshot::GameHostOptions host;
    std::string size = "540x960";
    std::vector<std::string> screenshots;
    std::vector<double> screenshotTimes;
    app.add_flag("--headless", headless, "Run without a window: the autoplay bot plays");
    app.add_flag("--autoplay", host.autoplay, "In a window, the autoplay bot plays");
    app.add_flag("--fixed-dt", host.fixedDeltaTime, "Frames of exactly 1/60 s in a window too (reproducible screenshots)");
    app.add_option("--size", size, "Window size in pixels, WxH")->capture_default_str();
    app.add_option("--screenshot", screenshots, "Write what the window shows to this PNG (with a JSON beside it); repeatable");
    app.add_option("--at", screenshotTimes, "Game seconds of each screenshot; repeatable or a comma list")
        ->delimiter(',')->check(Check::Number(0));
    app.add_option("--frame-stats", host.frameStats, "Write every frame's times (game, 3D view, UI, swap) to this CSV");
    app.add_option("--runs", play.runs, "Runs the bot plays")->capture_default_str()->check(Check::WholeNumber(1, INT_MAX));
    app.add_option("--game-seconds", play.gameSeconds, "Stop after this much game time (0: no limit)")
        ->check(Check::Number(0));
    app.add_option("--seed", seed, "Random seed: the same seed plays the same session")
        ->capture_default_str()->check(Check::WholeNumber(0));
    app.add_option("--start-level", startLevel, "Start at this level, as a player whose saved level it is")
        ->check(Check::WholeNumber(1, INT_MAX));
    app.add_option("--mistakes", play.bot.mistakeChance, "The bot's chance per shot of firing without looking")
        ->capture_default_str()->check(Check::Number(0, 1));
    std::string player = "bot";
    app.add_option("--player", player, "Who plays headless or with --autoplay: bot, or person:novice|average|expert")
        ->capture_default_str()->check(CLI::Validator(
            [](std::string& text) { return glowshot::PlayerChoice::Problem(text); }, "PLAYER"));
    std::string collector, caFile, ads = "always,watch";
    app.add_option("--collector", collector, "The analytics collector's https base address (default: keep events on disk)");
    app.add_option("--ca-file", caFile, "A PEM file of extra certificates to trust (a local collector)")
        ->check(CLI::ExistingFile);
    app.add_option("--ads", ads, "Ads simulator: fill always|never|flaky, then the viewer watch|close, as FILL,VIEWER")
        ->capture_default_str();
    bool verbose = false;
    app.add_flag("--verbose", verbose,
                 "Write the game's info lines (ads, level events) to stderr headless too (a window always does)");
    std::string logLevel = "WARNING";
    app.add_option("--log-level", logLevel,
                   "The analytics package's log level: DEBUG writes each record and request (and, as --verbose, "
                   "the game's info lines), WARNING, ERROR or FATAL")
        ->capture_default_str()->check(CLI::IsMember({"DEBUG", "WARNING", "ERROR", "FATAL"}, CLI::ignore_case));
    std::string recordFile, replayFile;
    auto* record = app.add_option("--record", recordFile, "Keep the run in this recording file as it plays")
        ->check(Check::NotEmpty());
    auto* replay = app.add_option("--replay", replayFile,
                                  "Play this recording again (headless with --headless) and check it; exit 3 where it differs")
        ->check(Check::NotEmpty())->excludes(record)->excludes(app.get_option("--data-dir"));
    auto* flowDemoFlag = app.add_flag("--flow-demo", flowDemo, "Instead of playing, walk the game flow with scripted hits");
    flowDemoFlag->excludes(record)->excludes(replay);
    app.add_option("--hit-interval", demo.hitInterval, "Flow demo: game seconds between hits")
        ->check(Check::PositiveNumber());
    app.add_option("--level-ups", demo.levelUps, "Flow demo: level-ups to play through")
        ->check(Check::WholeNumber(0, INT_MAX));
    if (int status = 0; !glowshot::CommonOptions::Parse(app, argc, argv, status)) return status;
    play.player = *glowshot::PlayerChoice::Parse(player);
    if (!glowshot::ParseWindowSize(size, host.width, host.height)) {
        engine::Debug::LogError(fmt::format("--size: expected WIDTHxHEIGHT in pixels, each 64 to 16384, not {:?}", size));
        return Check::kBadInput;
    }
    if (!glowshot::PairScreenshots(screenshots, screenshotTimes, host.screenshots)) {
        engine::Debug::LogError("--screenshot and --at: give one time per file, or one file for several times");
        return Check::kBadInput;
    }

    std::optional<engine::replay::Recording> recording;
    if (!replayFile.empty()) {
        std::string error;
        recording = engine::replay::ReadRecordingFile(replayFile, error);
        if (recording) error = glowshot::RunHeader::BuildProblem(recording->header);
        if (!error.empty()) {
            engine::Debug::LogError("--replay: " + error);
            return Check::kBadInput;
        }
        // The recorded window's size; nothing of the player's is sent or stored.
        host.width = static_cast<int>(recording->header.Int("width", host.width));
        host.height = static_cast<int>(recording->header.Int("height", host.height));
        collector.clear();
    }

    if (!common.ApplyAssets()) return 2;
    std::string settingsError;
    const auto settings = glowshot::GameSettings::Load(settingsError);
    if (!settings) {
        engine::Debug::LogError(settingsError);
        return 2;
    }
    settings->Apply();
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(collector);
        !collector.empty() && !problem.empty()) {
        engine::Debug::LogError("--collector " + problem);
        return 2;
    }
    {
        using glowshot::platform::AdsBehaviour;
        const auto comma = ads.find(',');
        const std::string fill = ads.substr(0, comma), viewer = comma == std::string::npos ? "watch" : ads.substr(comma + 1);
        auto& b = glowshot::platform::AdsSdk::behaviour;
        if (fill == "always") b.fill = AdsBehaviour::Fill::Always;
        else if (fill == "never") b.fill = AdsBehaviour::Fill::Never;
        else if (fill == "flaky") b.fill = AdsBehaviour::Fill::Flaky;
        else {
            engine::Debug::LogError(fmt::format("--ads: the fill must be always, never or flaky, not {:?}", fill));
            return 2;
        }
        if (viewer == "watch") b.viewer = AdsBehaviour::Viewer::WatchToEnd;
        else if (viewer == "close") b.viewer = AdsBehaviour::Viewer::CloseEarly;
        else {
            engine::Debug::LogError(fmt::format("--ads: the viewer must be watch or close, not {:?}", viewer));
            return 2;
        }
    }
    if (!collector.empty()) Zentrofa::Analytics::Analytics::Builder.SetCollector(collector, caFile);
    const auto level = ParseLogLevel(logLevel);
    Zentrofa::Analytics::Analytics::Builder.SetLogLevel(level);
    if (recording) Zentrofa::Analytics::Analytics::Builder.SetCollector("", "");  // a replay sends nothing

    // The window first: whether a person plays decides whose data folder this is.
    host.headless = headless;
    glowshot::GameHost::Backends backends;
    if (!flowDemo && !headless) backends = glowshot::GameHost::Open(host);
    const bool botPlays = flowDemo || !backends.video || host.autoplay;
    // Headless a session is one line a run and a summary; the info lines are there when asked for.
    if (!backends.video && !verbose && level != Zentrofa::Analytics::LogLevel::DEBUG) {
        engine::Debug::SetStderrThreshold(engine::LogKind::Warning);
    }
    if (!(botPlays || recording ? common.ApplyFreshDataFolder() : common.ApplyDataFolder())) return 2;
    if (!common.LockDataFolder()) return Check::kBadInput;
    engine::PlayerPrefs::Open();
    if (recording) {
        glowshot::RunHeader::ApplyStart(recording->header);
        host.play = glowshot::RunHeader::PlayOptions(recording->header);
        play.gameSeconds = host.play.gameSeconds;
    } else {
        if (startLevel > 0) engine::PlayerPrefs::SetInt(glowshot::GameManager::kLevelKey, startLevel);
        engine::Random::InitState(seed);
    }
    int result = 0;
    if (flowDemo) {
        result = glowshot::FlowDemo::Run(demo, stdout);
    } else {
        engine::Time::Reset();
        engine::Scene scene;
        glowshot::MainScene::Build(scene, *settings);
        const std::string tableProblem = recording ? glowshot::RunHeader::TableProblem(recording->header) : "";
        if (!glowshot::JSONManager::instance->loaded()) {
            result = 2;
        } else if (!tableProblem.empty()) {
            engine::Debug::LogError("--replay: " + tableProblem);
            result = Check::kBadInput;
        } else {
            host.started = started;
            host.gameSeconds = play.gameSeconds;
            if (!recording) host.play = play;
            host.seed = seed;
            host.record = recordFile;
            host.replay = recording ? &*recording : nullptr;
            result = glowshot::GameHost::Run(scene, host, std::move(backends), stdout);
        }
    }
    engine::PlayerPrefs::Close();
    return result;
}
