#pragma once
// The real main scene, headless, with a fresh data folder and the shipped assets.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "analytics/Analytics.h"
#include "engine/Debug.h"
#include "engine/HeadlessRunner.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "device/AdsSdk.h"
#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/level/TurningObjectManager.h"
#include "scene/MainScene.h"
#include "scene/ProcessState.h"
#include "support/TempDir.h"

#ifndef GLOWSHOT_ASSETS_DIR
#error "tests need GLOWSHOT_ASSETS_DIR"
#endif

namespace glowshot {
// A failed expectation names the state instead of dumping its bytes.
inline void PrintTo(GameState state, std::ostream* os) { *os << ToString(state); }
}  // namespace glowshot

namespace testing_support {

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        glowshot::ProcessState::Reset();
        engine::Random::InitState(1234);
        engine::Application::SetPersistentDataPath(data.path());
        engine::Resources::SetRoot(GLOWSHOT_ASSETS_DIR);
        engine::PlayerPrefs::Open(data.path());
        BeforeBuild();
        Build();
    }
    void TearDown() override {
        runner.reset();
        scene.reset();
        Zentrofa::Analytics::Analytics::ResetForTests();
        engine::PlayerPrefs::Close();
    }
    // Stored values a test wants in place at launch.
    virtual void BeforeBuild() {}

    void Build() {
        runner.reset();
        scene.reset();
        engine::Time::Reset();  // a launch starts its game time at 0
        Zentrofa::Analytics::Analytics::ResetForTests();  // a launch is a new process for the package
        if (configureAnalytics) configureAnalytics();
        glowshot::device::AdsSdk::Reset();
        scene = std::make_unique<engine::Scene>();
        glowshot::MainScene::Build(*scene);
        runner = std::make_unique<engine::HeadlessRunner>(*scene);
        runner->Step();  // the scene starts: the menu opens
    }
    // Quits and launches again on the same data folder.
    void Relaunch() {
        runner.reset();
        scene.reset();
        engine::PlayerPrefs::Close();
        engine::PlayerPrefs::Open(data.path());
        Build();
    }

    glowshot::GameManager& gm() { return *glowshot::GameManager::instance; }
    glowshot::LevelManager& levels() { return *glowshot::LevelManager::instance; }
    glowshot::TurningObjectManager& ring(int i) { return *levels().CurrentLevelObjects().at(static_cast<size_t>(i)); }
    glowshot::GameState state() { return gm().state; }

    void Step(int frames = 1) { runner->Step(frames); }
    void RunFor(double seconds) { runner->RunFor(seconds); }
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds = 10) { return runner->RunUntil(pred, maxSeconds); }
    bool RunUntilPlay(double maxSeconds = 10) {
        return RunUntil([&] { return state() == glowshot::GameState::GamePlay; }, maxSeconds);
    }
    // One hit as a bullet delivers it: score, then the lamp.
    void Hit(engine::Color color = {1, 0, 0, 0.7f}) {
        gm().IncreasScore();
        levels().GlowAtCurrentTurningObject(color);
    }
    void Hits(int n) {
        for (int i = 0; i < n; ++i) Hit();
    }
    // Plays the current ring to its end, one hit every few frames.
    void FinishRing(int frameGap = 6) {
        while (state() == glowshot::GameState::GamePlay) {
            Hit();
            Step(frameGap);
        }
    }

    std::function<void()> configureAnalytics;  // runs on the fresh builder before each launch
    TempDir data;
    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::HeadlessRunner> runner;
};

}  // namespace testing_support
