#pragma once
// Drives a small procedural clip while enabled. Each frame the clip applies
// the change from the previous play time to the current one (seconds since
// the animator was last enabled), so it composes with other motion.
#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"

namespace engine {

class Animator : public Component {
public:
    std::function<void(GameObject&, float from, float to)> clip;
    float playTime() const { return playTime_; }

    // Named parameters the clips read; triggers count until a clip consumes them.
    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name) { ++triggers_[name]; }
    int TriggerCount(const std::string& name) const;
    bool ConsumeTrigger(const std::string& name);

    void OnEnable() override { playTime_ = 0; }
    void Update() override;

private:
    float playTime_ = 0;
    std::map<std::string, bool> bools_;
    std::map<std::string, int> triggers_;
};

}  // namespace engine
