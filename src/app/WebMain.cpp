// glowshot in the browser: the same game on the page's canvas. main() reads
// the options, starts loading the data folder from IndexedDB and returns; the
// browser's frame callback then builds the scene (once the folder is back)
// and runs every frame. The page hands its query string over as arguments:
// ?autoplay&seed=3&fixed-dt&collector=https://… is --autoplay --seed 3 ….
// Every run is recorded in memory (kRecording, which the page offers for
// download); ?replay=URL has the page fetch a recording and play it, on a
// data folder of its own that never reaches the player's IndexedDB.
//
// Sections: options · start · frames · what the page's script can ask
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "app/CommonOptions.h"
#include "app/GameHost.h"
#include "app/GameStart.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/backends/openal/OpenAlAudio.h"
#include "engine/backends/web/WebCanvas.h"
#include "engine/backends/web/WebPage.h"
#include "engine/backends/web/WebStorage.h"
#include "game/flow/GameManager.h"
#include "engine/replay/RunRecording.h"
#include "game/level/JSONManager.h"
#include "drivers/replay/RunHeader.h"
#include "presentation/UIManager.h"
#include "presentation/AudioManager.h"
#include "scene/GameSettings.h"
#include "scene/MainScene.h"

namespace {

using namespace engine;
using glowshot::GameHost;
using glowshot::GameHostOptions;
using web::WebPage;
using web::WebStorage;
using Clock = std::chrono::steady_clock;

constexpr const char* kDataFolder = "/data";  // in memory, mirrored to IndexedDB
constexpr const char* kReplayFolder = "/replay-data";  // in memory only: a replay keeps nothing
constexpr const char* kRecording = "/run.glowrec";     // this page's run, as it plays
constexpr size_t kTimedFrames = 4096;         // frame times kept for the figures (the latest)
constexpr const char* kHeldElsewhere =
    "Glowshot is already open in another tab of this browser. Play there, or close it and reload this page.";

// Everything that outlives main(): the browser calls back after it returned.
struct WebGame {
    glowshot::GameStartOptions options;
    glowshot::GameStart start{options};
    GameHostOptions& host = options.host;
    bool timeParts = false;
    double drawScale = 0;  // 0: the canvas chooses

    std::unique_ptr<GameHost> game;
    bool over = false;
    bool storageNoted = false;

    // Milliseconds from navigation: main() ran, the data folder was back, the scene was
    // built, the canvas and its renderer were ready (the first frame's time is WebPage's).
    double mainMs = 0, storageMs = 0, sceneMs = 0, builtMs = 0;
    // Milliseconds: each frame's work (the step to the draw), the gap between frame starts,
    // and the work's parts: the game's step, collecting the frame, the 3D view, the screen UI.
    std::vector<double> work, interval, step, collect, view, ui;
    Clock::time_point lastStart;
};

WebGame& Game() {
    static WebGame game;
    return game;
}

// Options ----------------------------------------------------------------------------

// An option's line in the page's words: the query's key, no --help to see.
std::string PageWords(std::string line) {
    if (line.rfind("--", 0) == 0) line = "?" + line.substr(2);
    const std::string help = " (see --help)";
    if (line.size() > help.size() && line.compare(line.size() - help.size(), help.size(), help) == 0) {
        line.resize(line.size() - help.size());
    }
    return line;
}

// False, with the line shown on the page, when an option is bad.
bool ReadOptions(int argc, char** argv) {
    WebGame& g = Game();
    CLI::App app{"Glowshot in the browser"};
    using Check = glowshot::CommonOptions;
    app.allow_extras();  // a shared link may carry keys of its own
    glowshot::GameStart::AddOptions(app, g.options);
    app.add_flag("--time-parts", g.timeParts, "Wait for the GPU after each part of a frame, so the frame times are real");
    app.add_option("--replay", g.options.replayFile, "Play this recording (the page fetched it) and check it");
    app.add_option("--draw-scale", g.drawScale,
                   "Draw at this share of the display's pixels a side (0.5 to 1); by default chosen from the frames")
        ->check(Check::Number(0.5, 1));
    LogCapture capture(true);
    int status = 0;
    bool ok = glowshot::CommonOptions::Parse(app, argc, argv, status);
    if (ok && !app.remaining().empty()) {
        Debug::LogWarning(fmt::format("Page: ignored {}", fmt::join(app.remaining(), " ")));
    }
    if (ok) {
        std::string error = g.start.Prepare("");
        if (error.empty()) error = g.start.ReadReplay("");
        ok = error.empty();
        if (!ok) Debug::LogError(error);
    }
    if (!ok) {
        for (const LogLine& line : capture.Lines()) {
            if (line.kind == LogKind::Error) WebPage::ShowMessage(PageWords(line.text));
        }
    }
    return ok;
}

// Start ------------------------------------------------------------------------------

void NoteStorage() {
    WebGame& g = Game();
    if (g.storageNoted) return;
    const std::string problem = WebStorage::problem();
    if (problem.empty()) return;
    g.storageNoted = true;
    Debug::LogWarning("Storage: " + problem + "; progress will not be kept");
    WebPage::ShowNote("Progress will not be kept: " + problem + ".");
}

// Once the data folder is back: the scene, the canvas and the sound.
bool Start() {
    WebGame& g = Game();
    g.storageMs = WebPage::MsSinceNavigation();
    if (!g.start.recording()) NoteStorage();
    g.start.ApplySettings();
    if (!Application::EnsurePersistentDataPath()) return false;
    if (!g.start.recording()) g.host.record = kRecording;
    if (const std::string problem = g.start.Build(""); problem == glowshot::GameStart::kTableUnread) {
        WebPage::ShowMessage("The level table cannot be read; see the browser's console");
        return false;
    } else if (!problem.empty()) {
        Debug::LogError(problem);
        WebPage::ShowMessage(problem);
        return false;
    }
    g.sceneMs = WebPage::MsSinceNavigation();
    std::string whyNot;
    WindowOptions window;
    window.timeParts = g.timeParts;
    window.drawScale = g.drawScale;
    g.start.OpenBackends([&] { return web::OpenCanvas(window, whyNot); }, [] { return openal::CreateAudio(); });
    if (!g.start.video()) {
        // The game still runs (its analytics with it), with nothing to show.
        Debug::LogError("Window: " + whyNot);
        WebPage::ShowMessage("Glowshot needs WebGL 2, which this browser does not offer.");
        g.host.botWithoutWindow = false;
    }
    g.host.externalPacing = true;
    g.game = std::make_unique<GameHost>(*g.start.scene(), g.host, g.start.video(), g.start.audio(), stdout);
    g.builtMs = WebPage::MsSinceNavigation();
    return true;
}

// Frames -----------------------------------------------------------------------------

void Keep(std::vector<double>& times, double ms) {
    if (times.size() == kTimedFrames) times.erase(times.begin(), times.begin() + kTimedFrames / 2);
    times.push_back(ms);
}

bool Frame() {
    WebGame& g = Game();
    if (!g.game) {
        if (!g.start.recording() && !WebStorage::ready()) return true;  // the data folder is still on its way
        if (!g.start.recording() && WebStorage::heldElsewhere()) {
            Debug::LogError("Storage: the data folder is held by another tab of this browser");
            WebPage::ShowMessage(kHeldElsewhere);
            return false;
        }
        if (!Start()) return false;
    }
    const auto start = Clock::now();
    if (g.lastStart != Clock::time_point{}) {
        Keep(g.interval, std::chrono::duration<double, std::milli>(start - g.lastStart).count());
    }
    g.lastStart = start;
    const bool more = g.game->RunFrame();
    Keep(g.work, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const FrameTimes& parts = g.game->loop().lastTimes();
    Keep(g.step, parts.step);
    Keep(g.collect, parts.collect);
    Keep(g.view, parts.scene);
    Keep(g.ui, parts.ui);
    if (g.game->loop().frames() % 60 == 0 && !g.start.recording()) NoteStorage();
    if (more) return true;
    g.game->Finish();  // the store stays open: every write is already committed, and the page may still ask
    g.over = true;
    if (const glowshot::RunReplay* replay = g.game->replay()) {
        WebPage::ShowMessage(replay->Summary() + ".", true);
    } else {
        WebPage::ShowMessage("Glowshot has ended.", true);
    }
    return false;
}

// What the page's script can ask -------------------------------------------------------

nlohmann::json Percentiles(std::vector<double> times) {
    if (times.empty()) return nullptr;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
    return {{"count", times.size()}, {"p50", at(0.50)}, {"p99", at(0.99)}, {"max", times.back()}};
}

std::string Status() {
    const WebGame& g = Game();
    nlohmann::json s = {{"ready", g.game != nullptr},
                        {"over", g.over},
                        {"window", g.start.video() != nullptr},
                        {"sound", g.start.audio() != nullptr},
                        {"mainMs", g.mainMs},
                        {"storageMs", g.storageMs},
                        {"sceneMs", g.sceneMs},
                        {"builtMs", g.builtMs},
                        {"firstFrameMs", WebPage::firstFrameMs()},
                        {"heapBytes", WebPage::HeapBytes()},
                        {"heapInUseBytes", WebPage::HeapInUseBytes()},
                        {"storageProblem", WebStorage::problem()},
                        {"writeBacks", WebStorage::writeBacks()}};
    if (g.game) {
        const glowshot::GameManager* gm = glowshot::GameManager::instance.get();
        s["frames"] = g.game->loop().frames();
        s["time"] = Time::timePrecise();
        s["state"] = gm ? static_cast<int>(gm->state) : -1;
        s["level"] = gm ? gm->level : 0;
        s["score"] = gm ? gm->GetScore() : 0;
        s["best"] = PlayerPrefs::GetInt(glowshot::GameManager::kHighScoreKey, 0);
        s["savedLevel"] = PlayerPrefs::GetInt(glowshot::GameManager::kLevelKey, 1);
        s["soundOn"] = PlayerPrefs::GetInt(glowshot::AudioManager::kCanPlaySoundKey, 1) == 1;
        s["eventLog"] = Zentrofa::Analytics::Analytics::EventLog().size();
        s["uploading"] = Zentrofa::Analytics::Analytics::IsRequestRunning();
        s["frameWorkMs"] = Percentiles(g.work);
        s["frameIntervalMs"] = Percentiles(g.interval);
        if (const auto* bot = g.game->autoplay()) {
            s["autoplay"] = {{"runs", bot->results().size()}, {"finished", bot->finished()}};
        }
        const glowshot::UIManager* ui = glowshot::UIManager::instance.get();
        s["menu"] = ui && ui->menuPanel && ui->menuPanel->activeInHierarchy();
        if (const auto* writer = g.game->recording()) s["recording"] = {{"path", writer->path()}, {"bytes", writer->bytes()}};
        if (const glowshot::RunReplay* replay = g.game->replay()) {
            s["replay"] = {{"finished", replay->finished()},
                           {"matched", replay->outcome() == glowshot::RunReplay::Outcome::Matched},
                           {"frames", replay->framesPlayed()},
                           {"summary", replay->Summary()}};
        }
    }
    return s.dump();
}

std::string Describe() {
    const WebGame& g = Game();
    if (!g.game) return "null";
    return glowshot::ScreenshotDriver::Describe(g.game->loop().lastFrame(), Time::timePrecise());
}

// Every kept frame's work and interval, milliseconds, oldest first (the benchmark's).
std::string KeptFrameTimes() {
    const WebGame& g = Game();
    return nlohmann::json{{"work", g.work}, {"interval", g.interval}, {"step", g.step}, {"collect", g.collect},
                          {"scene", g.view}, {"ui", g.ui}}
        .dump();
}

// The records waiting for the collector, oldest first.
std::string EventLog() { return nlohmann::json(Zentrofa::Analytics::Analytics::EventLog()).dump(); }

}  // namespace

int main(int argc, char** argv) {
    Game().mainMs = WebPage::MsSinceNavigation();
    WebPage::Expose("status", Status);
    WebPage::Expose("describe", Describe);
    WebPage::Expose("eventLog", EventLog);
    WebPage::Expose("frameTimes", KeptFrameTimes);
    if (!ReadOptions(argc, argv)) return glowshot::CommonOptions::kBadInput;
    if (Game().start.recording()) {
        Application::SetPersistentDataPath(kReplayFolder);  // never mounted: nothing reaches IndexedDB
    } else {
        Application::SetPersistentDataPath(kDataFolder);
        WebStorage::Mount(kDataFolder);
    }
    WebPage::RunFrames(Frame);
    return 0;
}
