// Frames of headless play on a ring picked by what it holds: the first level
// whose first ring has the most enemies any first ring of the table has, the
// group flown in and turning. Bullets fly on the rings' axis, clear
// of the enemies, and wrap back before the ring; the frame is timed with 0, 7,
// 14 and 30 of them in flight, in interleaved rounds, and the heap
// allocations per warm frame are counted. `bench_play_frame BULLETS FRAMES`
// plays only that, for a profiler (callgrind counts a steadier figure than a
// clock on a shared machine).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "AllocationCounter.h"
#include "Interleaved.h"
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

constexpr float kFlightStart = 0, kFlightEnd = 14;  // z: from the ship's side to just past the ring

struct PlayScene {
    std::string dir = (std::filesystem::temp_directory_path() / "glowshot-bench-play").string();
    Scene scene;
    std::unique_ptr<HeadlessRunner> runner;
    std::vector<Bullet*> bullets;
    int level = 1;
    size_t tableMost = 0;  // enemies on the fullest first ring of the table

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
        gm.level = level = PickLevel(tableMost);
        gm.StartGame();
        runner->RunUntil([&] { return gm.state == GameState::GamePlay; }, 10);
        runner->RunFor(1);  // the group has flown in
    }
    ~PlayScene() {
        runner.reset();
        PlayerPrefs::Close();
        std::filesystem::remove_all(dir);
    }

    // The first level whose first ring holds the most enemies of any level's first ring.
    static int PickLevel(size_t& most) {
        const JSONManager& table = *JSONManager::instance;
        int best = 1;
        most = 0;
        for (int l = 1; table.RecordIndexFor(l, 0) == 6 * (l - 1); ++l) {
            const size_t n = table.GetLevelValues(table.RecordIndexFor(l, 0)).enemyPartDegrees.size();
            if (n > most) best = l, most = n;
        }
        return best;
    }

    int enemies() const {
        const EnemyCenter* hub = EnemyManager::instance->currentEnemyCenter.get();
        return hub ? static_cast<int>(hub->gameObject->children().size()) : 0;
    }
    bool playing() const { return GameManager::instance->state == GameState::GamePlay; }

    // n bullets in flight, spread evenly along the flight.
    void SetInFlight(size_t n) {
        while (bullets.size() > n) {
            BulletPool::instance->AddBulletToPool(bullets.back());
            bullets.pop_back();
        }
        while (bullets.size() < n) {
            Bullet* b = BulletPool::instance->GetBulletFromPool(Vector3(0, 1, 0), kIdentity);
            b->xPositionToCheck = 1e9f;  // never arrives: flies on until it wraps
            bullets.push_back(b);
        }
        for (size_t i = 0; i < n; ++i) {
            const float z = kFlightStart + (kFlightEnd - kFlightStart) * static_cast<float>(i) / static_cast<float>(n);
            bullets[i]->transform().SetPosition(Vector3(0, 1, z));
        }
    }

    void Frame() {
        runner->Step();
        for (Bullet* b : bullets) {
            const Vector3 p = b->transform().position();
            if (p.z > kFlightEnd) b->transform().SetPosition(Vector3(0, 1, p.z - (kFlightEnd - kFlightStart)));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    PlayScene play;
    if (argc > 2) {
        play.SetInFlight(static_cast<size_t>(std::atoi(argv[1])));
        for (int i = 0; i < 20; ++i) play.Frame();
        const int frames = std::atoi(argv[2]);
        const double s = bench::SecondsPerCall([&] { play.Frame(); }, frames);
        std::printf("%d frames with %s bullets in flight, %d enemies: %.2f us per frame%s\n", frames, argv[1], play.enemies(),
                    s * 1e6, play.playing() ? "" : " (play stopped)");
        return play.playing() ? 0 : 1;
    }
    const std::vector<size_t> inFlight = {0, 7, 14, 30};
    constexpr int kFrames = 200, kRounds = 15;
    std::vector<long long> allocations(inFlight.size(), 0), frames(inFlight.size(), 0);
    std::vector<bench::Case> cases;
    for (size_t c = 0; c < inFlight.size(); ++c) {
        cases.push_back({std::to_string(inFlight[c]) + " bullets", [&, c] {
                             play.SetInFlight(inFlight[c]);
                             for (int i = 0; i < 20; ++i) play.Frame();  // warm: the world's pairs, vectors
                             const long long before = bench::allocations.load();
                             const double s = bench::SecondsPerCall([&] { play.Frame(); }, kFrames);
                             allocations[c] += bench::allocations.load() - before;
                             frames[c] += kFrames;
                             return s;
                         }});
    }
    const auto medians = bench::Interleaved(cases, kRounds);
    if (!play.playing()) {
        std::fprintf(stderr, "bench_play_frame: play stopped (a bullet touched an enemy)\n");
        return 1;
    }
    std::printf("headless frame of play, level %d ring 1: %d enemies turning (the table's most on a first ring: %zu; load %s); "
                "medians of %d interleaved rounds of %d frames\n",
                play.level, play.enemies(), play.tableMost, bench::LoadAverage().c_str(), kRounds, kFrames);
    std::printf("  bullets in flight   us per frame   allocations per frame\n");
    for (size_t c = 0; c < inFlight.size(); ++c) {
        const char* goal = inFlight[c] == 7 ? "   (goal <= 15 us)" : inFlight[c] == 30 ? "   (goal <= 40 us)" : "";
        std::printf("  %17zu   %12.2f   %21.2f%s\n", inFlight[c], medians[c] * 1e6,
                    static_cast<double>(allocations[c]) / static_cast<double>(frames[c]), goal);
    }
    const double first = (medians[1] - medians[0]) / 7, last = (medians[3] - medians[2]) / 16;
    std::printf("  each bullet adds %.2f us among the first 7, %.2f us from 14 to 30: %.2f (1 is linear)\n", first * 1e6,
                last * 1e6, first > 0 ? last / first : 0.0);
    return 0;
}
