/*
 * Plays a fixed script against the real game objects without a window, bot or bullets. Run builds
 * the main scene first, because the manager instances it dereferences belong to that scene, then
 * alternates between stepping the runner until a condition holds and calling the managers
 * directly. Watcher prints the changes seen between steps, so the output reads as a timeline of
 * the flow. Any wait that exceeds its game time limit ends the demo with a "stuck" line.
 */
#include "app/FlowDemo.h"

#include <functional>

#include <fmt/format.h>

#include "engine/HeadlessRunner.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"
#include "scene/MainScene.h"

namespace glowshot {

using namespace engine;

namespace {

// Remembers the last ring, level and state and prints only on a difference. One look can print
// both lines when ring and state change together; first_ forces both at the start, whatever the
// initial field values are.
class Watcher {
public:
    explicit Watcher(std::FILE* out) : out_(out) {}

    void Look() {
        const GameManager& gm = *GameManager::instance;
        const int ring = LevelManager::instance->currentLevelTurnObjectIndex;
        if (first_ || ring != ring_ || gm.level != level_) {
            fmt::print(out_, "{:8.3f}s ring   level {} ring {} state {}\n", Time::time(), gm.level, ring, ToString(gm.state));
        }
        if (first_ || gm.state != state_) {
            fmt::print(out_, "{:8.3f}s state  level {} ring {} state {}\n", Time::time(), gm.level, ring, ToString(gm.state));
        }
        first_ = false;
        state_ = gm.state;
        ring_ = ring;
        level_ = gm.level;
    }

private:
    std::FILE* out_;
    bool first_ = true;
    GameState state_ = GameState::Dead;
    int ring_ = -1;
    int level_ = 0;
};

}  // namespace

int FlowDemo::Run(const Options& options, std::FILE* out) {
    Scene scene;
    MainScene::Build(scene);
    if (!JSONManager::instance->loaded()) return 2;
    HeadlessRunner runner(scene);
    Watcher watcher(out);
    GameManager& gm = *GameManager::instance;
    LevelManager& levels = *LevelManager::instance;

    // Each call gets its own limit of maxGameSeconds from now. The condition is tested before
    // stepping, so one that already holds costs no frame.
    auto stepUntil = [&](const std::function<bool()>& done) {
        const double limit = Time::timePrecise() + options.maxGameSeconds;
        while (!done()) {
            if (Time::timePrecise() > limit) return false;
            runner.Step();
            watcher.Look();
        }
        return true;
    };
    // Delivers the given number of hits, at most one per step. Outside GamePlay it keeps stepping
    // without hitting and resumes when play is back, so a batch may span a ring change.
    auto playRing = [&](int hits) {
        // A hit as a bullet delivers it: score first, then the lamp.
        const Color colors[2] = {{1, 0.2f, 0.2f, 0.7f}, {0.2f, 0.6f, 1, 0.7f}};
        double next = Time::timePrecise();
        int delivered = 0;
        return stepUntil([&] {
            if (gm.state != GameState::GamePlay || delivered >= hits) return delivered >= hits;
            // The small slack keeps rounding in the summed time from delaying a hit by a frame.
            // The next hit is counted from the actual delivery, so a late one shifts those after
            // it.
            if (Time::timePrecise() + 1e-9 >= next) {
                gm.IncreasScore();
                levels.GlowAtCurrentTurningObject(colors[delivered % 2]);
                ++delivered;
                next = Time::timePrecise() + options.hitInterval;
            }
            return false;
        });
    };
    auto inPlay = [&] { return gm.state == GameState::GamePlay; };
    auto fail = [&](const char* where) {
        fmt::print(out, "stuck: {} (state {}, level {}, ring {})\n", where, ToString(gm.state), gm.level,
                   levels.currentLevelTurnObjectIndex);
        return 1;
    };

    runner.Step();
    watcher.Look();
    runner.RunFor(0.5);
    gm.StartGame();
    // Relative to the level the run starts at: from level 5 with two level-ups the loop below ends
    // at 7. The level is checked only between batches of 20 hits.
    const int targetLevel = gm.level + options.levelUps;
    while (gm.level < targetLevel) {
        if (!stepUntil(inPlay)) return fail("waiting for a ring");
        if (!playRing(20)) return fail("lighting a ring");
    }
    if (!stepUntil(inPlay)) return fail("waiting for the new level");
    if (!playRing(7)) return fail("lighting part of a ring");

    fmt::print(out, "{:8.3f}s touch  an enemy ends the run (score {})\n", Time::time(), gm.GetScore());
    gm.EndGame();
    // RunFor steps without the watcher, so the change EndGame made is looked at here, before the
    // half second passes.
    watcher.Look();
    runner.RunFor(0.5);
    fmt::print(out, "{:8.3f}s video  rewarded, the run goes on with {} shots\n", Time::time(),
               levels.GetCurrentTurningObjectRemainingLamp());
    gm.ContinueGame(true);
    watcher.Look();
    // No wait for GamePlay is needed first, because playRing holds its hits back until play
    // resumes.
    if (!playRing(3)) return fail("playing after the continue");
    fmt::print(out, "{:8.3f}s touch  an enemy ends the run again (score {}, continue left: {})\n", Time::time(),
               gm.GetScore(), gm.canContinue ? "yes" : "no");
    gm.EndGame();
    watcher.Look();
    runner.RunFor(0.5);
    gm.OpenMenu();
    runner.RunFor(0.5);
    watcher.Look();
    fmt::print(out, "{:8.3f}s done   menu open, stored level {}\n", Time::time(), gm.level);
    return 0;
}

}  // namespace glowshot
