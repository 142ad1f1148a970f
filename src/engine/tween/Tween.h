#pragma once
// One running tween. Configure it right after creation (SetDelay, SetEase,
// OnComplete); the manager owns it and drops it once complete or killed.
#include <cstdint>
#include <functional>

#include "engine/Object.h"
#include "engine/tween/Ease.h"

namespace engine {

class GameObject;

class Tween {
public:
    Tween& SetDelay(float seconds) { delay_ = seconds; return *this; }
    Tween& SetEase(Ease ease) { ease_ = ease; return *this; }
    Tween& OnComplete(std::function<void()> action) { onComplete_ = std::move(action); return *this; }
    void Kill() { killed_ = true; }

    bool alive() const { return !killed_ && !completed_; }
    float duration() const { return duration_; }
    float delay() const { return delay_; }

private:
    friend class TweenManager;
    Ref<GameObject> target_;
    float duration_ = 0;
    float delay_ = 0;
    float elapsed_ = 0;
    Ease ease_ = Ease::Linear;
    int64_t bornFrame_ = 0;
    bool begun_ = false;
    bool killed_ = false;
    bool completed_ = false;
    // Reads the start value when the tween begins (after its delay).
    std::function<void()> begin_;
    std::function<void(float)> apply_;
    std::function<void()> onComplete_;
};

}  // namespace engine
