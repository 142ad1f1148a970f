// The stored backlog at 1,000, 10,000, 100,000 and 1,000,000 records of the
// game's size, through the package: resident memory per record, a save's
// time per record (the main thread's share and the writer's whole), and the
// extra memory of one upload attempt against a collector that refuses it
// (the body is made and dropped). Each size starts from a fresh package;
// the figures per record should stay flat as the backlog grows.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FreshDataFolder.h"
#include "analytics/Analytics.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using namespace Zentrofa::Analytics;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    engine::Debug::SetStderrThreshold(engine::LogKind::Error);
    const size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const std::string folder = (std::filesystem::temp_directory_path() / "glowshot-bench-backlog").string();
    std::printf("analytics backlog bench: per record, for a backlog of N game records\n");
    std::printf("%10s %12s %14s %14s %16s %14s\n", "records", "memory kB", "save main us", "save whole us",
                "attempt peak kB", "file bytes");
    for (size_t records = 1000; records <= largest; records *= 10) {
        bench::FreshDataFolder(folder);
        {
            engine::Scene scene;
            engine::HeadlessRunner runner(scene);
            auto tests = std::make_shared<std::vector<ABTest>>();
            tests->emplace_back(1.0f, "levelEndInterstitial", 2);
            Analytics::Builder.SetBundleIdentifier("com.glowshot.game").SetAbTests(tests).SetCollector("https://127.0.0.1:1");
            Analytics::Builder.Build();
            Analytics::LiveSettings()->PushInterval = 1e9;
            Analytics::WaitForSaves(10);
            const double before = ResidentBytes();
            ValueMap own;
            own.Set("score", Value(int32_t{1234}));
            while (Analytics::EventLog().size() < records) Analytics::LogLevelSucceeded("1203", 42, own);
            const double logged = ResidentBytes();

            const auto start = Clock::now();
            scene.SendApplicationPause(true);
            const auto handed = Clock::now();
            Analytics::WaitForSaves(600);
            const auto saved = Clock::now();

            // One attempt at a collector that is not there: the body is made on the request's thread, then dropped.
            Analytics::LiveSettings()->PushInterval = -1;
            double peak = ResidentBytes();
            Analytics::instance->Update();
            Analytics::LiveSettings()->PushInterval = 1e9;
            while (Analytics::IsRequestRunning()) {
                peak = std::max(peak, ResidentBytes());
                runner.Step();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const double n = static_cast<double>(records);
            std::printf("%10zu %12.3f %14.3f %14.3f %16.3f %14.0f\n", records, (logged - before) / n / 1e3,
                        Seconds(handed - start) / n * 1e6, Seconds(saved - start) / n * 1e6, (peak - logged) / n / 1e3,
                        static_cast<double>(std::filesystem::file_size(folder + "/zt_an_el")) / n);
            Analytics::WaitForSaves(600);
        }
        Analytics::ResetForTests();
        engine::PlayerPrefs::Close();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
