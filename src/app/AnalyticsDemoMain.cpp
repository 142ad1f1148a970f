// glowshot-analytics-demo: the analytics package's demo scene as a program,
// its panel in a window where there is a display, or pressed by name headless.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "analytics/demo/AnalyticsDemo.h"
#include "app/CommonOptions.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "engine/HostLoop.h"
#include "engine/backends/sdl/SdlVideo.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using Zentrofa::Analytics::Analytics;

namespace {
// The demo's start clears the whole preference store, as every start of a
// first install would: never the game's.
constexpr const char* kDemoFolder = "glowshot-analytics-demo";
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The analytics package's demo: five A/B tests, a panel of buttons, uploads to a collector"};
    app.footer(fmt::format("Every start clears the preference store of its data folder (the A/B draws, the install "
                           "marker, and any level, best score or sound setting kept there) and so does the DELETE PREFS "
                           "button. The folder is {} beside the game's, not the game's own, unless --data-dir names one.",
                           kDemoFolder));
    glowshot::CommonOptions common;
    common.AddTo(app, std::string("$XDG_DATA_HOME/") + kDemoFolder);
    bool headless = false;
    std::vector<std::string> presses;
    double seconds = 30;
    std::string collector, caFile;
    app.add_flag("--headless", headless, "Run without a window");
    app.add_option("--press", presses, "Press the panel's button with this label (repeatable, in order)");
    app.add_option("--seconds", seconds, "Stop after this much time if events are still waiting")
        ->capture_default_str()->check(glowshot::CommonOptions::Number(0));
    app.add_option("--collector", collector, "The collector's https base address");
    app.add_option("--ca-file", caFile, "A PEM file of extra certificates to trust (a local collector)")
        ->check(CLI::ExistingFile);
    if (int status = 0; !glowshot::CommonOptions::Parse(app, argc, argv, status)) return status;
    if (!common.ApplyAssets() || !common.ApplyDataFolder(glowshot::CommonOptions::FolderBesideThePlayers(kDemoFolder))) {
        return 2;
    }
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(collector);
        !collector.empty() && !problem.empty()) {
        engine::Debug::LogError("--collector " + problem);
        return 2;
    }
    if (!common.LockDataFolder()) return 2;

    engine::PlayerPrefs::Open();
    if (!collector.empty()) Analytics::Builder.SetCollector(collector, caFile);
    int result = 0;
    {
        engine::Time::Reset();
        engine::Scene scene;
        scene.Build([&] { scene.CreateObject("AnalyticsDemo").AddComponent<Zentrofa::Analytics::AnalyticsDemo>(); });
        std::unique_ptr<engine::VideoBackend> video;
        if (!headless) {
            std::string reason;
            video = engine::sdl::OpenWindow(engine::WindowOptions{"Glowshot analytics demo", 540, 960}, reason);
            if (!video) std::fprintf(stderr, "glowshot-analytics-demo: %s; running headless\n", reason.c_str());
        }
        // Paced in real time while it waits on a person or the collector, who
        // answer in real time; a run that only starts and quits has no frame to wait for.
        engine::HostLoop::Options options;
        options.paceToFrameTime = video || seconds > 0;
        engine::HostLoop loop(scene, options, video.get());
        auto frame = [&] { loop.RunFrame(); };
        frame();  // the scene starts: the demo's start-up run
        for (const std::string& label : presses) {
            engine::GUI::Press(label);
            frame();
            if (!engine::GUI::lastPressHit()) {
                engine::Debug::LogError(fmt::format("the panel has no button {:?}", label));
                result = 2;
                break;
            }
        }
        if (video && result == 0) loop.Run();  // a person presses the panel until the window closes
        const double until = engine::Time::timePrecise() + seconds;
        while (result == 0 && loop.running() && engine::Time::timePrecise() < until &&
               (!Analytics::EventLog().empty() || Analytics::IsRequestRunning())) {
            frame();
        }
        if (result == 0 && !video && !Analytics::EventLog().empty()) {
            std::fprintf(stderr, "glowshot-analytics-demo: %zu events still waiting after %.0f s\n",
                         Analytics::EventLog().size(), seconds);
        }
        loop.Quit();  // the quit notification saves the log
    }
    engine::PlayerPrefs::Close();
    return result;
}
