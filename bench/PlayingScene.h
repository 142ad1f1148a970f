#pragma once
// The real main scene, headless, on a fresh data folder of its own, stepped
// until the first ring is in play: where the per-frame benchmarks start.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/flow/GameManager.h"
#include "scene/MainScene.h"

namespace bench {

struct PlayingScene {
    explicit PlayingScene(const std::string& name)
        : dir((std::filesystem::temp_directory_path() / ("glowshot-bench-" + name)).string()) {
        std::filesystem::remove_all(dir);
        engine::Application::SetPersistentDataPath(dir);
        engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
        engine::PlayerPrefs::Open(dir);
        engine::Time::Reset();
        scene = std::make_unique<engine::Scene>();
        glowshot::MainScene::Build(*scene);
        runner = std::make_unique<engine::HeadlessRunner>(*scene);
        runner->Step();
        glowshot::GameManager::instance->StartGame();
        runner->RunUntil([] { return glowshot::GameManager::instance->state == glowshot::GameState::GamePlay; }, 10);
    }
    ~PlayingScene() {
        runner.reset();
        scene.reset();
        engine::PlayerPrefs::Close();
        std::filesystem::remove_all(dir);
    }

    std::string dir;
    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::HeadlessRunner> runner;
};

}  // namespace bench
