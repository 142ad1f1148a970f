#pragma once
// A fresh analytics package on a bare scene, with pinned clock, identifiers
// and draws, so record texts can be compared byte for byte.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "analytics/Analytics.h"
#include "analytics/PlatformServices.h"
#include "engine/Application.h"
#include "engine/HeadlessRunner.h"
#include "scene/ProcessState.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "support/TempDir.h"

namespace testing_support {

struct PinnedServices : Zentrofa::Analytics::PlatformServices {
    int64_t now = 1700000000000;
    int uuids = 0;
    std::deque<float> draws;  // then 0.25 for every further draw
    std::optional<std::string> advertisingId;
    // Each read moves the clock on by 1 ms, so a record's time depends on how many reads came
    // before it: 1700000000000, then 1700000000001.
    int64_t NowMillis() override { return now++; }
    std::string NewUuid() override {
        char buf[40];
        // The counter fills the last 12 digits, so the first identifier ends in 000000000001. The
        // text is 36 characters plus the terminator, which fits the 40-byte buffer.
        std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", ++uuids);
        return buf;
    }
    float Random01() override {
        if (draws.empty()) return 0.25f;
        const float d = draws.front();
        draws.pop_front();
        return d;
    }
    std::string ApplicationIdentifier() override { return "com.test.app"; }
    std::string ApplicationVersion() override { return "2.1"; }
    std::string DeviceIdentifier() override { return "dev-1"; }
    int OsApiLevel() override { return 33; }
    std::optional<std::string> AdvertisingIdentifier() override { return advertisingId; }
};

class AnalyticsFixture : public ::testing::Test {
protected:
    using Analytics = Zentrofa::Analytics::Analytics;

    void SetUp() override {
        glowshot::ProcessState::Reset();
        auto services = std::make_unique<PinnedServices>();
        pinned = services.get();
        Zentrofa::Analytics::SetServices(std::move(services));
        engine::Application::SetPersistentDataPath(data.path());
        engine::PlayerPrefs::Open(data.path());
        NewScene();
    }
    void TearDown() override {
        runner.reset();
        scene.reset();
        Analytics::ResetForTests();
        Zentrofa::Analytics::SetServices(nullptr);
        engine::PlayerPrefs::Close();
    }
    void NewScene() {
        runner.reset();
        scene.reset();
        scene = std::make_unique<engine::Scene>();
        runner = std::make_unique<engine::HeadlessRunner>(*scene);
    }
    // Starts the package the way the game does, with one test; with no
    // collector unless one is given, so pauses and quits leave the log to the store.
    void Start(Zentrofa::Analytics::LogLevel level = Zentrofa::Analytics::LogLevel::WARNING,
               std::string collector = {}) {
        auto tests = std::make_shared<std::vector<Zentrofa::Analytics::ABTest>>();
        tests->emplace_back(1.0f, "levelEndInterstitial", 2);
        Analytics::Builder.SetLogLevel(level).SetAbTests(tests).SetBundleIdentifier("com.test.app").SetCollector(collector);
        Analytics::Builder.Build();
    }
    // A new process on the same data folder: fresh static state, same files and prefs.
    void Restart() {
        runner.reset();
        scene.reset();
        Analytics::ResetForTests();
        engine::Time::Reset();
        engine::PlayerPrefs::Close();
        engine::PlayerPrefs::Open(data.path());
        NewScene();
    }
    std::string Sid() const { return Analytics::SessionId(); }
    std::string Defaults(const std::string& type, int64_t time) const {
        return "\"type\":\"" + type + "\",\"time\":" + std::to_string(time) + ",\"sid\":\"" + Sid() +
               "\",\"app_id\":\"com.test.app\",\"version\":\"2.1\",\"os\":\"android\",\"os_version\":33,\"udid\":\"dev-1\"";
    }

    TempDir data;
    PinnedServices* pinned = nullptr;
    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::HeadlessRunner> runner;
};

}  // namespace testing_support
