/*
 * Advances an animator's play time, hands each step to its clip, and looks up named bools and
 * counted triggers.
 */
#include "engine/render/Animator.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine {

void Animator::Update() {
    const float from = playTime_;
    // Time moves on even without a clip, so one assigned later starts at the current play time.
    playTime_ += Time::deltaTime();
    if (clip) clip(*gameObject, from, playTime_);
}

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

int Animator::TriggerCount(const std::string& name) const {
    auto it = triggers_.find(name);
    return it == triggers_.end() ? 0 : it->second;
}

bool Animator::ConsumeTrigger(const std::string& name) {
    auto it = triggers_.find(name);
    // A trigger consumed down to zero stays in the map, so both cases are tested.
    if (it == triggers_.end() || it->second == 0) return false;
    --it->second;
    return true;
}

}  // namespace engine
