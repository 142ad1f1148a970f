// glowshot-analytics-demo: the analytics package's demo scene as a program.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "analytics/demo/AnalyticsDemo.h"
#include "app/CommonOptions.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using Zentrofa::Analytics::Analytics;

int main(int argc, char** argv) {
    CLI::App app{"The analytics package's demo: five A/B tests, a panel of buttons, uploads to a collector"};
    glowshot::CommonOptions common;
    common.AddTo(app);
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
    if (!common.Apply()) return 2;
    if (!headless) std::fprintf(stderr, "glowshot-analytics-demo: no window backend in this build yet; running headless\n");
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(collector);
        !collector.empty() && !problem.empty()) {
        engine::Debug::LogError("--collector " + problem);
        return 2;
    }

    engine::PlayerPrefs::Open();
    if (!collector.empty()) Analytics::Builder.SetCollector(collector, caFile);
    int result = 0;
    {
        engine::Time::Reset();
        engine::Scene scene;
        scene.Build([&] { scene.CreateObject("AnalyticsDemo").AddComponent<Zentrofa::Analytics::AnalyticsDemo>(); });
        constexpr double kFrame = 1.0 / 60;
        // Paced in real time: the collector answers in real time too.
        auto frame = [&] {
            const auto start = std::chrono::steady_clock::now();
            scene.Step(kFrame, kFrame);
            std::this_thread::sleep_until(start + std::chrono::duration<double>(kFrame));
        };
        frame();  // the scene starts: the demo's start-up run
        for (const std::string& label : presses) {
            engine::GUI::Press(label);
            frame();
            if (!engine::GUI::lastPressHit()) {
                engine::Debug::LogError("the panel has no button \"" + label + "\"");
                result = 2;
                break;
            }
        }
        const double until = engine::Time::timePrecise() + seconds;
        while (result == 0 && engine::Time::timePrecise() < until &&
               (!Analytics::EventLog().empty() || Analytics::IsRequestRunning())) {
            frame();
        }
        if (result == 0 && !Analytics::EventLog().empty()) {
            std::fprintf(stderr, "glowshot-analytics-demo: %zu events still waiting after %.0f s\n",
                         Analytics::EventLog().size(), seconds);
        }
        scene.SendApplicationQuit();
    }
    engine::PlayerPrefs::Close();
    return result;
}
