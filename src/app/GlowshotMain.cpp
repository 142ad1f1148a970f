// glowshot: the game. Headless (the only backend so far) it plays with the autoplay bot.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/CommonOptions.h"
#include "app/FlowDemo.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/autoplay/AutoplaySession.h"
#include "game/level/JSONManager.h"
#include "scene/MainScene.h"

int main(int argc, char** argv) {
    CLI::App app{"Glowshot: a one-finger arcade game"};
    glowshot::CommonOptions common;
    common.AddTo(app);
    bool headless = false, flowDemo = false;
    uint64_t seed = 1;
    glowshot::AutoplaySession::Options play;
    glowshot::FlowDemo::Options demo;
    app.add_flag("--headless", headless, "Run without a window: the autoplay bot plays");
    app.add_option("--runs", play.runs, "Runs the bot plays")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--game-seconds", play.gameSeconds, "Stop after this much game time (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--seed", seed, "Random seed: the same seed plays the same session")->capture_default_str();
    app.add_option("--mistakes", play.bot.mistakeChance, "The bot's chance per shot of firing without looking")
        ->capture_default_str()->check(CLI::Range(0.0, 1.0));
    app.add_flag("--flow-demo", flowDemo, "Instead of playing, walk the game flow with scripted hits");
    app.add_option("--hit-interval", demo.hitInterval, "Flow demo: game seconds between hits")
        ->check(CLI::PositiveNumber);
    app.add_option("--level-ups", demo.levelUps, "Flow demo: level-ups to play through")->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    if (!common.Apply()) return 2;
    if (!headless) std::fprintf(stderr, "glowshot: no window backend in this build yet; running headless\n");
    engine::PlayerPrefs::Open();
    engine::Random::InitState(seed);
    int result = 0;
    if (flowDemo) {
        result = glowshot::FlowDemo::Run(demo, stdout);
    } else {
        engine::Time::Reset();
        engine::Scene scene;
        glowshot::MainScene::Build(scene);
        if (!glowshot::JSONManager::instance->loaded()) {
            result = 2;
        } else {
            scene.Step(1.0 / 60, 1.0 / 60);  // the scene starts: the menu opens
            glowshot::AutoplaySession(scene, play).Play(stdout);
        }
    }
    engine::PlayerPrefs::Close();
    return result;
}
