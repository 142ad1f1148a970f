// Gathering the audio sources of the real scene during play for the audio
// backend, once a frame: cost per frame, objects walked past, and heap
// allocations per warm frame.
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
#include "engine/audio/AudioCollector.h"
#include "engine/audio/AudioFrame.h"
#include "game/flow/GameManager.h"
#include "scene/MainScene.h"

using namespace glowshot;
using namespace engine;

namespace {

void BM_CollectAudio(benchmark::State& state) {
    {
        bench::PlayingScene play("audio");
        Scene& scene = *play.scene;
        AudioFrame frame;
        CollectAudio(scene, frame);  // warm: the vector has its room
        const long long before = bench::allocations.load();
        long long frames = 0;
        for (auto _ : state) {
            CollectAudio(scene, frame);
            benchmark::DoNotOptimize(frame.voices.data());
            ++frames;
        }
        state.counters["allocs_per_frame"] =
            static_cast<double>(bench::allocations.load() - before) / static_cast<double>(std::max(frames, 1LL));
        state.counters["objects"] = scene.objectCount();
        state.counters["voices"] = static_cast<double>(frame.voices.size());
    }
}

}  // namespace

BENCHMARK(BM_CollectAudio)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
