// A thousand autoplay runs headless: game seconds per CPU second (the
// process's, every thread), runs per second and peak memory.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/HostLoop.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "scene/MainScene.h"

using namespace glowshot;
using namespace engine;

namespace {
// Only the difference between two readings means anything here. Work on several threads at once
// adds up, so that difference can exceed the wall time.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    Debug::SetStderrThreshold(LogKind::Warning);  // the game's info lines would drown the figures
    const std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench-runs").string();
    // A run that was cut short leaves its folder behind; clearing it keeps old saved state out of
    // this one.
    std::filesystem::remove_all(dir);
    Application::SetPersistentDataPath(dir);
    Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    PlayerPrefs::Open(dir);
    // A fixed seed, so repeated benches start from the same random state and their figures can be
    // compared.
    Random::InitState(1);
    Time::Reset();
    Scene scene;
    MainScene::Build(scene);
    engine::HostLoop loop(scene, engine::HostLoop::Options{});
    // Run before the clocks start, so building the scene and its first frame stay out of the timed
    // span.
    loop.RunFrame();  // the scene starts: the menu opens
    AutoplaySession::Options options;
    options.runs = runs;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const auto results = AutoplaySession(scene, options).Play(loop, nullptr);
    // CPU time is read before wall time and was started after it, so the CPU span lies inside the
    // wall span.
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double gameSeconds = 0;
    int rings = 0;
    for (const auto& r : results) {
        gameSeconds += r.seconds;
        rings += r.ringsCleared;
    }
    // Linux gives ru_maxrss in kilobytes, so 51200 prints as 50.0 MB. The peak covers the whole
    // process, scene building included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("autoplay: %zu runs, %.0f game seconds in %.2f s of CPU: %.0f game seconds per CPU second; "
                "%.2f s wall (%.1f runs/s, %.0fx real time), %d rings cleared, peak memory %.1f MB\n",
                results.size(), gameSeconds, cpu, gameSeconds / cpu, wall, results.size() / wall, gameSeconds / wall,
                rings, usage.ru_maxrss / 1024.0);
    PlayerPrefs::Close();
    std::filesystem::remove_all(dir);
    return 0;
}
