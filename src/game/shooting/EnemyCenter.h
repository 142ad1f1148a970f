#pragma once
// The turning hub of one enemy group; the enemies are its children.
#include "engine/AnimationCurve.h"
#include "engine/EngineTypes.h"

namespace glowshot {

class EnemyCenter : public Component {
public:
    static constexpr float kThrowTime = 1.0f;     // seconds of the tumble
    static constexpr float kDestroyDelay = 1.5f;  // seconds from the throw to destruction

    const AnimationCurve* animCurve = nullptr;
    float turnSpeed = 0;  // degrees per frame at curve value 1; the sign is the direction
    int randomDir = 1;    // -1 or +1, drawn when the hub starts
    int throws = 0;

    void Start() override;
    void Update() override;

    // The turn of the next frame at game time t: curve × turnSpeed × randomDir, in degrees.
    float StepAt(float gameTime) const;
    void ThrowObjects();
    void DestroyDirectly();
};

}  // namespace glowshot
