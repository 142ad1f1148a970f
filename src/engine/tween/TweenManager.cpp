/*
 * Runs each tween as a pair of closures: begin_ captures the start value and apply_ writes the
 * target for a given progress. The factories store their tween through Add and return it so that
 * the caller can set it up further. Advance adds the time step, calls begin_ once when the delay
 * is over, then apply_ with the eased progress, and last the completion action. Kill sets a flag,
 * and Advance erases finished and killed tweens after its walk.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine {

namespace {
constexpr float kEpsilon = 1e-6f;

Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
}  // namespace

Tween& TweenManager::Add(GameObject& target, float duration) {
    auto tween = std::make_unique<Tween>();
    tween->target_ = Ref<GameObject>(target);
    // A negative duration becomes 0, which finishes in the first step past the delay.
    tween->duration_ = std::max(duration, 0.0f);
    tween->bornFrame_ = Time::frameCount();
    tweens_.push_back(std::move(tween));
    // The tween sits on the heap behind its pointer, so this reference survives growth of the
    // vector and ends when the tween is erased.
    return *tweens_.back();
}

Tween& TweenManager::Move(Transform& target, Vector3 to, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    // Both closures share this value: begin_ fills it and apply_ reads it, which separate copies
    // would not allow. The target is captured by reference; Advance checks target_ before it runs
    // either closure.
    auto from = std::make_shared<Vector3>();
    t.begin_ = [&target, from] { *from = target.position(); };
    t.apply_ = [&target, from, to](float k) { target.SetPosition(Lerp(*from, to, k)); };
    return t;
}

Tween& TweenManager::MoveAxis(Transform& target, int axis, float to, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    auto from = std::make_shared<float>();
    t.begin_ = [&target, from, axis] { *from = target.position()[axis]; };
    t.apply_ = [&target, from, to, axis](float k) {
        // The position is read afresh at each step and just one axis replaced, so tweens on
        // different axes of one object can run together.
        Vector3 p = target.position();
        p[axis] = *from + (to - *from) * k;
        target.SetPosition(p);
    };
    return t;
}

Tween& TweenManager::LocalMove(Transform& target, Vector3 to, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    auto from = std::make_shared<Vector3>();
    t.begin_ = [&target, from] { *from = target.localPosition(); };
    t.apply_ = [&target, from, to](float k) { target.SetLocalPosition(Lerp(*from, to, k)); };
    return t;
}

Tween& TweenManager::Rotate(Transform& target, Vector3 euler, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    auto from = std::make_shared<Vector3>();
    auto delta = std::make_shared<Vector3>();
    t.begin_ = [&target, from, delta, euler] {
        *from = target.eulerAngles();
        // Storing the difference makes 350 to 10 a turn of 20 degrees forward, not 340 back.
        for (int i = 0; i < 3; ++i) (*delta)[i] = DeltaDegrees((*from)[i], euler[i]);
    };
    t.apply_ = [&target, from, delta](float k) { target.SetEulerAngles(*from + *delta * k); };
    return t;
}

Tween& TweenManager::LocalRotateAdd(Transform& target, Vector3 eulerAdd, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    auto from = std::make_shared<Quaternion>();
    t.begin_ = [&target, from] { *from = target.localRotation(); };
    t.apply_ = [&target, from, eulerAdd](float k) {
        // The angles are scaled before conversion because a quaternion cannot hold full turns: 720
        // degrees at k = 0.25 is a half turn, while the end rotation alone equals the start.
        target.SetLocalRotation(*from * EulerToQuaternion(eulerAdd * k));
    };
    return t;
}

Tween& TweenManager::Scale(Transform& target, Vector3 to, float duration) {
    Tween& t = Add(*target.gameObject, duration);
    auto from = std::make_shared<Vector3>();
    t.begin_ = [&target, from] { *from = target.localScale(); };
    t.apply_ = [&target, from, to](float k) { target.SetLocalScale(Lerp(*from, to, k)); };
    return t;
}

Tween& TweenManager::Value(GameObject& owner, float from, float to, float duration,
                           std::function<void(float)> onUpdate) {
    Tween& t = Add(owner, duration);
    // Advance calls begin_ without checking it, and calling an empty std::function throws.
    t.begin_ = [] {};
    t.apply_ = [from, to, onUpdate = std::move(onUpdate)](float k) { onUpdate(from + (to - from) * k); };
    return t;
}

// Returns how many tweens this call stopped; those already finished or killed do not count.
int TweenManager::Kill(const GameObject& owner) {
    int killed = 0;
    for (auto& t : tweens_) {
        if (t->alive() && t->target_.get() == &owner) {
            t->killed_ = true;
            ++killed;
        }
    }
    return killed;
}

int TweenManager::CountFor(const GameObject& owner) const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](const auto& t) {
        return t->alive() && t->target_.get() == &owner;
    }));
}

int TweenManager::Count() const {
    // Tweens whose target is gone are left out here even before Advance has marked them killed.
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(),
                                          [](const auto& t) { return t->alive() && t->target_; }));
}

void TweenManager::Advance(float deltaTime) {
    const int64_t frame = Time::frameCount();
    // Index loop: completion actions may start new tweens (they wait a frame).
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tween& t = *tweens_[i];
        if (!t.alive() || t.bornFrame_ == frame) continue;
        if (!t.target_) {
            t.killed_ = true;
            continue;
        }
        t.elapsed_ += deltaTime;
        // Time beyond the delay carries over: a delay of 0.5 with 0.6 elapsed starts the tween 0.1
        // seconds in.
        const float running = t.elapsed_ - t.delay_;
        if (running < 0) continue;
        if (!t.begun_) {
            t.begun_ = true;
            t.begin_();
        }
        // The epsilon lets a sum that rounding left just short of the duration count as finished.
        // Then k is exactly 1, so the last step lands on the end value, and a zero duration is
        // never divided by.
        const bool done = t.duration_ <= 0 || running + kEpsilon >= t.duration_;
        const float k = done ? 1.0f : running / t.duration_;
        t.apply_(Evaluate(t.ease_, k));
        // The apply_ call may itself have killed the tween, in which case the completion action
        // must not run.
        if (done && t.alive()) {
            t.completed_ = true;
            if (t.onComplete_) {
                // The tween is already marked completed here, so an action that kills or counts
                // the object's tweens passes over this one.
                auto action = std::move(t.onComplete_);
                action();
            }
        }
    }
    std::erase_if(tweens_, [](const auto& t) { return !t->alive(); });
}

}  // namespace engine
