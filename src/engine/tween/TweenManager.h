#pragma once
// Tweens on game time. They keep running on inactive objects, die silently
// with a destroyed target, and start advancing in the frame after the one
// that made them. No easing named means linear.
#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/tween/Tween.h"

namespace engine {

class GameObject;
class Transform;

class TweenManager {
public:
    Tween& Move(Transform& target, Vector3 to, float duration);
    // axis 0 = x, 1 = y, 2 = z, in world space.
    Tween& MoveAxis(Transform& target, int axis, float to, float duration);
    Tween& MoveX(Transform& target, float to, float duration) { return MoveAxis(target, 0, to, duration); }
    Tween& MoveY(Transform& target, float to, float duration) { return MoveAxis(target, 1, to, duration); }
    Tween& MoveZ(Transform& target, float to, float duration) { return MoveAxis(target, 2, to, duration); }
    Tween& LocalMove(Transform& target, Vector3 to, float duration);
    // World rotation to Euler angles, the short way round on each axis.
    Tween& Rotate(Transform& target, Vector3 euler, float duration);
    // Adds Euler angles about the local axes (720 about y is two full turns).
    Tween& LocalRotateAdd(Transform& target, Vector3 eulerAdd, float duration);
    Tween& Scale(Transform& target, Vector3 to, float duration);
    Tween& Value(GameObject& owner, float from, float to, float duration,
                 std::function<void(float)> onUpdate);

    // Cancels every tween of that object, without their completion actions.
    int Kill(const GameObject& owner);
    int CountFor(const GameObject& owner) const;
    int Count() const;

    void Advance(float deltaTime);
    void Clear() { tweens_.clear(); }

private:
    Tween& Add(GameObject& target, float duration);
    std::vector<std::unique_ptr<Tween>> tweens_;
};

}  // namespace engine
