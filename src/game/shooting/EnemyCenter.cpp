/*
 * Turns an enemy group during play and breaks it up on demand. Update adds the step from StepAt to
 * the hub's angle; ThrowObjects sends the parts with colliders tumbling and schedules the hub's
 * destruction.
 */
#include "game/shooting/EnemyCenter.h"

#include "engine/physics/Collider.h"
#include "engine/tween/TweenManager.h"
#include "game/flow/GameManager.h"

namespace glowshot {

void EnemyCenter::Start() { randomDir = Random::Range(0, 2) == 0 ? -1 : 1; }

float EnemyCenter::StepAt(float gameTime) const {
    // Without a curve the speed is constant. A curve value of 0.5, turnSpeed 2 and randomDir -1
    // give -1 degree per frame.
    const float factor = animCurve ? animCurve->Evaluate(gameTime) : 1.0f;
    return factor * turnSpeed * static_cast<float>(randomDir);
}

void EnemyCenter::Update() {
    if (GameManager::instance->state != GameState::GamePlay) return;
    // Degrees per frame, not scaled by the frame time: the game runs at 60 frames a second.
    const float z = transform().eulerAngles().z + StepAt(Time::time());
    transform().SetEulerAngles(Vector3(0, 0, z));
}

namespace {
void CollectColliders(GameObject& o, std::vector<Collider*>& out) {
    for (const auto& c : o.components()) {
        if (auto* collider = dynamic_cast<Collider*>(c.get())) out.push_back(collider);
    }
    for (GameObject* child : o.children()) {
        // An inactive child is skipped together with everything below it.
        if (child->activeSelf()) CollectColliders(*child, out);
    }
}
}  // namespace

void EnemyCenter::ThrowObjects() {
    ++throws;
    std::vector<Collider*> colliders;
    CollectColliders(*gameObject, colliders);
    const float hubZ = transform().position().z;
    for (Collider* c : colliders) {
        const float r = Random::Range(70.0f, 100.0f);
        const int n = Random::Range(50, 75);
        const int t = Random::Range(180, 540);
        Transform& part = c->transform();
        tweens().MoveY(part, static_cast<float>(-n), kThrowTime).SetEase(Ease::InExpo);
        tweens().MoveZ(part, hubZ - r, kThrowTime).SetEase(Ease::InExpo);
        tweens().LocalRotateAdd(part, Vector3(0, static_cast<float>(t), 0), kThrowTime);
        // Disabled at once, so a tumbling part no longer takes part in collisions.
        c->SetEnabled(false);
    }
    // The 1.5 s delay outlasts the 1 s tweens, so the parts finish their tumble before the hub
    // goes.
    scene().Destroy(*gameObject, kDestroyDelay);
}

void EnemyCenter::DestroyDirectly() { scene().Destroy(*gameObject); }

}  // namespace glowshot
