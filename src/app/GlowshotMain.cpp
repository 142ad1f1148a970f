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
#include <memory>
#include <optional>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommonOptions.h"
#include "app/FlowDemo.h"
#include "app/GameHost.h"
#include "app/GameStart.h"
#include "engine/backends/openal/OpenAlAudio.h"
#include "engine/backends/sdl/SdlVideo.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "engine/Debug.h"
#include "device/AdsSdk.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "drivers/autoplay/PlayerChoice.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "engine/replay/RunRecording.h"
#include "drivers/replay/RunHeader.h"
#include "scene/GameSettings.h"
#include "scene/MainScene.h"

namespace {

// One of the names --log-level accepts, in any case (checked by its option).
Zentrofa::Analytics::LogLevel ParseLogLevel(std::string name) {
    using Zentrofa::Analytics::LogLevel;
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold. Afterwards "debug" and "Debug" both match DEBUG.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "DEBUG") return LogLevel::DEBUG;
    if (name == "ERROR") return LogLevel::ERROR;
    if (name == "FATAL") return LogLevel::FATAL;
    return LogLevel::WARNING;
}

// --ads FILL,VIEWER into the ads simulator; false after a line when either is unknown.
bool ApplyAds(const std::string& ads) {
    using glowshot::device::AdsBehaviour;
    const auto comma = ads.find(',');
    // Without a comma, substr up to npos takes the whole text as the fill and the viewer defaults
    // to watch: "flaky" means flaky and watch, "never,close" sets both. "always," gives an empty
    // viewer, which is refused below.
    const std::string fill = ads.substr(0, comma), viewer = comma == std::string::npos ? "watch" : ads.substr(comma + 1);
    auto& b = glowshot::device::AdsSdk::behaviour;
    // The fill is stored before the viewer is checked, so a bad viewer returns false with the fill
    // already changed. main ends the program in that case.
    if (fill == "always") b.fill = AdsBehaviour::Fill::Always;
    else if (fill == "never") b.fill = AdsBehaviour::Fill::Never;
    else if (fill == "flaky") b.fill = AdsBehaviour::Fill::Flaky;
    else {
        engine::Debug::LogError(fmt::format("--ads: the fill must be always, never or flaky, not {:?}", fill));
        return false;
    }
    if (viewer == "watch") b.viewer = AdsBehaviour::Viewer::WatchToEnd;
    else if (viewer == "close") b.viewer = AdsBehaviour::Viewer::CloseEarly;
    else {
        engine::Debug::LogError(fmt::format("--ads: the viewer must be watch or close, not {:?}", viewer));
        return false;
    }
    return true;
}

// The desktop's window, or null after a line saying the game runs headless.
std::unique_ptr<engine::VideoBackend> OpenWindow(const glowshot::GameHostOptions& o) {
    std::string reason;
    auto video = engine::sdl::OpenWindow(engine::WindowOptions{o.title, o.width, o.height, !o.frameStats.empty()}, reason);
    // Null is not an error for main: it makes the bot the player and picks a fresh data folder.
    if (!video) std::fprintf(stderr, "glowshot: %s; running headless\n", reason.c_str());
    return video;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before anything else, so that a time measured from it includes option parsing, opening
    // the window and building the scene. It reaches the host only just before Run.
    const auto started = std::chrono::steady_clock::now();
    CLI::App app{"Glowshot: a one-finger arcade game"};
    using Check = glowshot::CommonOptions;
    glowshot::CommonOptions common;
    common.AddTo(app, "$XDG_DATA_HOME/glowshot; runs the bot plays: a fresh folder each time, removed at exit");
    glowshot::GameStartOptions options;
    // An alias into options, not a copy: what is parsed or set through host is what GameStart and
    // GameHost::Run see.
    glowshot::GameHostOptions& host = options.host;
    glowshot::GameStart::AddOptions(app, options);
    bool headless = false, flowDemo = false;
    glowshot::FlowDemo::Options demo;
    std::string size = "540x960";
    std::vector<std::string> screenshots;
    std::vector<double> screenshotTimes;
    app.add_flag("--headless", headless, "Run without a window: the autoplay bot plays");
    app.add_option("--size", size, "Window size in pixels, WxH")->capture_default_str();
    app.add_option("--screenshot", screenshots, "Write what the window shows to this PNG (with a JSON beside it); repeatable");
    app.add_option("--at", screenshotTimes, "Game seconds of each screenshot; repeatable or a comma list")
        ->delimiter(',')->check(Check::Number(0));
    app.add_option("--frame-stats", host.frameStats, "Write every frame's times (game, 3D view, UI, swap) to this CSV");
    std::string player = "bot";
    app.add_option("--player", player, "Who plays headless or with --autoplay: bot, or person:novice|average|expert")
        ->capture_default_str()->check(CLI::Validator(
            [](std::string& text) { return glowshot::PlayerChoice::Problem(text); }, "PLAYER"));
    std::string ads = "always,watch";
    app.add_option("--ca-file", options.caFile, "A PEM file of extra certificates to trust (a local collector)")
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
    std::string recordFile;
    auto* record = app.add_option("--record", recordFile, "Keep the run in this recording file as it plays")
        ->check(Check::NotEmpty());
    // A replay excludes --record and --data-dir, as it writes no recording and runs in a folder of
    // its own. get_option throws for an unknown name, so common.AddTo must have registered
    // --data-dir before this line.
    auto* replay = app.add_option("--replay", options.replayFile,
                                  "Play this recording again (headless with --headless) and check it; exit 3 where it differs")
        ->check(Check::NotEmpty())->excludes(record)->excludes(app.get_option("--data-dir"));
    auto* flowDemoFlag = app.add_flag("--flow-demo", flowDemo, "Instead of playing, walk the game flow with scripted hits");
    // The flow demo neither records nor replays, because it never reaches GameHost::Run.
    flowDemoFlag->excludes(record)->excludes(replay);
    app.add_option("--hit-interval", demo.hitInterval, "Flow demo: game seconds between hits")
        ->check(Check::PositiveNumber());
    app.add_option("--level-ups", demo.levelUps, "Flow demo: level-ups to play through")
        ->check(Check::WholeNumber(0, INT_MAX));
    // When Parse returns false the program ends here with the status it filled in, so the code
    // below can rely on the options having passed their checks.
    if (int status = 0; !glowshot::CommonOptions::Parse(app, argc, argv, status)) return status;
    // Dereferenced without a test because the --player validator has already refused any text for
    // which PlayerChoice reports a problem. A name added to one of the two functions has to be
    // known to the other.
    host.play.player = *glowshot::PlayerChoice::Parse(player);
    if (!glowshot::ParseWindowSize(size, host.width, host.height)) {
        engine::Debug::LogError(fmt::format("--size: expected WIDTHxHEIGHT in pixels, each 64 to 16384, not {:?}", size));
        return Check::kBadInput;
    }
    if (!glowshot::PairScreenshots(screenshots, screenshotTimes, host.screenshots)) {
        engine::Debug::LogError("--screenshot and --at: give one time per file, or one file for several times");
        return Check::kBadInput;
    }

    glowshot::GameStart start(options);
    // This follows the --size parsing and precedes the window, so a recording's size overrides the
    // option and the window opens with it.
    if (const std::string problem = start.ReadReplay("--"); !problem.empty()) {
        engine::Debug::LogError(problem);
        return Check::kBadInput;
    }
    if (!common.ApplyAssets()) return 2;
    if (const std::string problem = start.Prepare("--"); !problem.empty()) {
        engine::Debug::LogError(problem);
        return 2;
    }
    start.ApplySettings();
    if (!ApplyAds(ads)) return 2;
    const auto level = ParseLogLevel(logLevel);
    Zentrofa::Analytics::Analytics::Builder.SetLogLevel(level);

    // The window first: whether a person plays decides whose data folder this is.
    host.headless = headless;
    // With --flow-demo or --headless no window is tried at all, so video() stays null and the
    // checks below treat the run as headless.
    if (!flowDemo && !headless) {
        start.OpenBackends([&] { return OpenWindow(host); }, [] { return engine::openal::CreateAudio(); });
    }
    // A plain start with a window gives false, so a person plays. The same start where no window
    // could open gives true, even without --autoplay.
    const bool botPlays = flowDemo || !start.video() || host.autoplay;
    // Headless a session is one line a run and a summary; the info lines are there when asked for.
    if (!start.video() && !verbose && level != Zentrofa::Analytics::LogLevel::DEBUG) {
        engine::Debug::SetStderrThreshold(engine::LogKind::Warning);
    }
    const bool replaying = !options.replayFile.empty();
    // The condition groups as (botPlays || replaying) ? fresh : own. A replay in a window may have
    // no bot, yet it still needs the fresh folder: Build applies the recording's start, which must
    // not land in the player's saved progress.
    if (!(botPlays || replaying ? common.ApplyFreshDataFolder() : common.ApplyDataFolder())) return 2;
    // The lock is taken before either branch below opens the preferences, so a folder held by
    // another program is refused before this run reads or writes it there.
    if (!common.LockDataFolder()) return Check::kBadInput;
    int result = 0;
    if (flowDemo) {
        // The demo skips start.Build, so it repeats the steps it needs from there in the same
        // order: open the preferences, store the start level, then seed the random numbers.
        engine::PlayerPrefs::Open();
        if (options.startLevel > 0) engine::PlayerPrefs::SetInt(glowshot::GameManager::kLevelKey, options.startLevel);
        engine::Random::InitState(options.seed);
        result = glowshot::FlowDemo::Run(demo, stdout);
    } else if (const std::string problem = start.Build("--"); !problem.empty()) {
        // kTableUnread is left out because the table's reader has already logged the cause; it
        // still gives exit status 2.
        if (problem != glowshot::GameStart::kTableUnread) engine::Debug::LogError(problem);
        result = 2;
    } else {
        host.started = started;
        // Empty unless --record was given, which means no recording is written.
        host.record = recordFile;
        // The window and sound move out of start and into Run, so start.video() and start.audio()
        // are null from here on. The scene is only lent: start keeps owning it until main returns.
        result = glowshot::GameHost::Run(*start.scene(), host, start.TakeVideo(), start.TakeAudio(), stdout);
    }
    // Each branch above has opened the preferences by now, a failed Build included, since Build
    // opens them first. The earlier exits return directly, before there is anything to close.
    engine::PlayerPrefs::Close();
    return result;
}
