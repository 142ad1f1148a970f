#pragma once
// A bare scene stepped headless at 1/60 s, with fresh time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/HeadlessRunner.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "scene/ProcessState.h"

namespace testing_support {

// Resets every process-wide static before the fixture's scene and runner exist.
struct FreshProcess {
    FreshProcess() { glowshot::ProcessState::Reset(); }
};

class EngineFixture : public ::testing::Test, private FreshProcess {
protected:
    std::vector<std::string> journal;  // outlives the scene, whose teardown still calls hooks
    engine::Scene scene;
    engine::HeadlessRunner runner{scene};
};

// Records hook calls into a shared journal as "name:Hook".
class Recorder : public engine::Component {
public:
    Recorder(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const std::string& hook) { journal_.push_back(name_ + ":" + hook); }

private:
    std::vector<std::string>& journal_;
    std::string name_;
};

}  // namespace testing_support
