#pragma once
// Drives a small procedural clip while enabled. Each frame the clip applies
// the change from the previous play time to the current one (seconds since
// the animator was last enabled), so it composes with other motion.
#include <functional>

#include "engine/Component.h"

namespace engine {

class Animator : public Component {
public:
    std::function<void(GameObject&, float from, float to)> clip;
    float playTime() const { return playTime_; }

    void OnEnable() override { playTime_ = 0; }
    void Update() override;

private:
    float playTime_ = 0;
};

}  // namespace engine
