// A thousand autoplay runs headless: runs per second and peak memory.
#include <sys/resource.h>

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
#include "game/autoplay/AutoplaySession.h"
#include "scene/MainScene.h"

using namespace glowshot;
using namespace engine;

int main(int argc, char** argv) {
    // Without an argument 1000 runs are played; text that is not a number becomes 0.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    Debug::SetStderrThreshold(LogKind::Warning);  // the game's info lines would drown the figures
    const std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench-runs").string();
    // Clears what an interrupted earlier run may have left, so saved preferences cannot change the
    // starting point.
    std::filesystem::remove_all(dir);
    Application::SetPersistentDataPath(dir);
    Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
    PlayerPrefs::Open(dir);
    // A fixed seed keeps the random sequence the same from one launch to the next, so figures can
    // be compared.
    Random::InitState(1);
    Time::Reset();
    Scene scene;
    MainScene::Build(scene);
    engine::HostLoop loop(scene, engine::HostLoop::Options{});
    loop.RunFrame();  // the scene starts: the menu opens
    AutoplaySession::Options options;
    options.runs = runs;
    // Scene building and the first frame are already done, so the wall time holds only the
    // autoplay session.
    const auto start = std::chrono::steady_clock::now();
    const auto results = AutoplaySession(scene, options).Play(loop, nullptr);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double gameSeconds = 0;
    int rings = 0;
    for (const auto& r : results) {
        gameSeconds += r.seconds;
        rings += r.ringsCleared;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The factor is game seconds over wall seconds: 6000 game seconds in 30 s of wall time print
    // as 200x. Linux gives ru_maxrss in kilobytes, hence the division by 1024 for megabytes.
    std::printf("autoplay: %zu runs in %.2f s wall: %.1f runs/s, %.0f game seconds (%.0fx real time), "
                "%d rings cleared, peak memory %.1f MB\n",
                results.size(), wall, results.size() / wall, gameSeconds, gameSeconds / wall, rings,
                usage.ru_maxrss / 1024.0);
    PlayerPrefs::Close();
    std::filesystem::remove_all(dir);
    return 0;
}
