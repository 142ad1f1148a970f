// Gathering the 3D view of the real scene during play for the video backend,
// once a frame: cost per frame, what it gathered, and heap allocations per
// warm frame (the frame's vectors keep their room).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "AllocationCounter.h"
#include "PlayingScene.h"
#include "engine/Application.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/SceneFrame.h"
#include "engine/render/SceneCollector.h"
#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/shooting/BonusManager.h"
#include "scene/MainScene.h"

using namespace glowshot;
using namespace engine;

namespace {

void BM_CollectScene(benchmark::State& state) {
    {
        bench::PlayingScene play("scene");
        Scene& scene = *play.scene;
        HeadlessRunner& runner = *play.runner;
        // Half the ring lit, a near-miss text showing and the ship firing: a busy frame of play.
        for (int i = 0; i < 10; ++i) LevelManager::instance->GlowAtCurrentTurningObject({0, 1, 0.5f, 0.7f});
        runner.input().Press();
        runner.RunFor(0.5);
        BonusManager::instance->SpawnCloseText(Vector3(0, -4, 8));
        runner.Step();
        SceneFrame frame;
        CollectScene(scene, frame);  // warm: the vectors have their room
        const long long before = bench::allocations.load();
        long long frames = 0;
        for (auto _ : state) {
            CollectScene(scene, frame);
            benchmark::DoNotOptimize(frame.meshes.data());
            ++frames;
        }
        state.counters["allocs_per_frame"] =
            static_cast<double>(bench::allocations.load() - before) / static_cast<double>(std::max(frames, 1LL));
        state.counters["objects"] = scene.objectCount();
        state.counters["meshes"] = static_cast<double>(frame.meshes.size());
        state.counters["trails"] = static_cast<double>(frame.trails.size());
        state.counters["texts"] = static_cast<double>(frame.texts.size());
    }
}

}  // namespace

BENCHMARK(BM_CollectScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
