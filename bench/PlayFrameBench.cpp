// One frame of headless play: the ring in play, a 12-enemy group turning and
// seven bullets in flight, with the heap allocations per warm frame counted.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "AllocationCounter.h"
#include "engine/Application.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "scene/MainScene.h"

using namespace glowshot;
using namespace engine;

namespace {

struct PlayScene {
    std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench").string();
    Scene scene;
    std::unique_ptr<HeadlessRunner> runner;
    std::vector<Bullet*> bullets;

    PlayScene() {
        std::filesystem::remove_all(dir);
        Application::SetPersistentDataPath(dir);
        Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
        PlayerPrefs::Open(dir);
        Time::Reset();
        MainScene::Build(scene);
        runner = std::make_unique<HeadlessRunner>(scene);
        runner->Step();
        GameManager& gm = *GameManager::instance;
        // The first level whose first ring has twelve enemies.
        const JSONManager& table = *JSONManager::instance;
        for (int level = 1; level <= 1000; ++level) {
            if (table.GetLevelValues(table.RecordIndexFor(level, 0)).enemyPartDegrees.size() == 12) {
                gm.level = level;
                break;
            }
        }
        gm.StartGame();
        runner->RunUntil([&] { return gm.state == GameState::GamePlay; }, 10);
        runner->RunFor(1);  // the group has flown in
        // Seven bullets on the rings' axis, clear of the enemies, flying on past the ring.
        for (int i = 0; i < 7; ++i) {
            Bullet* b = BulletPool::instance->GetBulletFromPool(Vector3(0, 1, 2.0f * i), kIdentity);
            b->xPositionToCheck = 1e9f;
            bullets.push_back(b);
        }
    }
    ~PlayScene() {
        runner.reset();
        PlayerPrefs::Close();
        std::filesystem::remove_all(dir);
    }
    void Frame() {
        runner->Step();
        for (Bullet* b : bullets) {
            if (b->transform().position().z > 14) b->transform().SetPosition(Vector3(0, 1, 0));
        }
    }
};

void BM_PlayFrame(benchmark::State& state) {
    PlayScene play;
    for (int i = 0; i < 120; ++i) play.Frame();  // warm: pools, manifolds, vectors
    const long long before = bench::allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        play.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocations.load() - before) / static_cast<double>(std::max(frames, 1LL));
    state.counters["enemies"] = static_cast<double>(EnemyManager::instance->currentEnemyCenter->gameObject->children().size());
    if (GameManager::instance->state != GameState::GamePlay) state.SkipWithError("play stopped");
}

}  // namespace

BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
