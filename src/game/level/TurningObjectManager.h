#pragma once
// A ring of twenty target lamps: lights the next lamp per hit and turns by one
// lamp spacing, screws its lamps in when presented, resets for reuse.
#include <vector>

#include "engine/EngineTypes.h"

namespace engine {
class Animator;
}

namespace glowshot {

class NewTargetObject;
class Platform;

class TurningObjectManager : public Component {
public:
    static constexpr int kLampCount = 20;

    Animator* anim = nullptr;  // the level-up turn; disabled except during it
    Platform* platform = nullptr;
    float turningSpeed = 10;            // per second, per-frame mode approach rate
    float rotationTurnTimeTween = 0.1f; // seconds per turn in tween mode
    int remainingLambs = kLampCount;  // lamps; the design's spelling, as is childLambs (see the README)
    std::vector<NewTargetObject*> childLambs;  // lit from the last element down
    bool rotateWithOutTween = false;

    void Start() override;
    void Update() override;

    void GlowLight(Color lightColor);
    void RotateRing();
    void RotateWithOutTween();
    void RotateRingwithTween();
    void SetLightningColor(Color color);
    Routine StartScrewingAnim();
    void LampScrewAnim();
    void TurnForLevelUp();
    void SetToDefaultStatus();
    int GetTargetObjectCount() const;

    Vector3 GetStartRotation() const { return startRotation; }
    Vector3 GetTargetRotation() const { return rotation; }
    bool IsInTurnAnim() const { return isInTurnAnim; }

private:
    float turningDegree = 18;
    Vector3 startRotation{0, 0, 0};
    Vector3 rotation{0, 0, 0};
    bool isInTurnAnim = false;
};

}  // namespace glowshot
