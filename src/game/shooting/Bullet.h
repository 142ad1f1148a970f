#pragma once
// One shot: flies along its own forward axis, lights the ring's next lamp
// when it reaches the ring's depth, and ends the run when it touches an enemy.
#include "engine/EngineTypes.h"

namespace engine {
class TrailRenderer;
}

namespace glowshot {

class Bullet : public Component {
public:
    float moveSpeed = 0;  // units per second; the bullet template gives it (the scene's one value)
    Color bulletColor = Colors::white;
    float xPositionToCheck = 12.5f;  // world depth (z) that counts as reaching the ring
    TrailRenderer* tr = nullptr;

    void SetBulletColor(Color color);
    void Update() override;
    void CheckForPosition();
    void OnTriggerEnter(Collider& other) override;
};

// The wider volume around a bullet: an enemy entering it is a near miss.
class BulletBonusField : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace glowshot
