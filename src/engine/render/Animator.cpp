#include "engine/render/Animator.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine {

void Animator::Update() {
    const float from = playTime_;
    playTime_ += Time::deltaTime();
    if (clip) clip(*gameObject, from, playTime_);
}

}  // namespace engine
