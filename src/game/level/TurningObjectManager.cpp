/*
 * Counts a ring's hits down from twenty and turns that count into lit lamps, bar progress and
 * rotation. GlowLight drives it: each hit lights one lamp and then either asks LevelManager for
 * the next ring or moves the target angle on through RotateRing. A tween or the per-frame approach
 * in Update brings the transform to that target. TurnForLevelUp hands the ring to its animator,
 * and SetToDefaultStatus takes it back and restores the count and angles.
 */
#include "game/level/TurningObjectManager.h"

#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/tween/TweenManager.h"
#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/level/NewTargetObject.h"
#include "game/level/Platform.h"
#include "presentation/ColorManager.h"
#include "presentation/UIManager.h"

namespace glowshot {

void TurningObjectManager::Start() {
    if (platform) platform->GiveValues(transform());
    isInTurnAnim = false;
    if (anim) anim->SetEnabled(false);
    remainingLambs = kLampCount;
    startRotation = rotation = transform().eulerAngles();
    turningDegree = 360.0f / kLampCount;
}

void TurningObjectManager::Update() {
    if (rotateWithOutTween) RotateWithOutTween();
}

void TurningObjectManager::GlowLight(Color lightColor) {
    if (remainingLambs <= 0) return;
    // With 20 lamps left this lights index 19, with 1 left index 0. A hit whose index lies beyond
    // childLambs lights nothing but still counts.
    const auto index = static_cast<size_t>(remainingLambs - 1);
    if (index < childLambs.size()) childLambs[index]->StartGlow(lightColor);
    if (remainingLambs == kLampCount) SetLightningColor(Color{lightColor.r, lightColor.g, lightColor.b, 0.22f});
    --remainingLambs;
    UIManager::instance->FillLevelPartBars(LevelManager::instance->currentLevelTurnObjectIndex,
                                           static_cast<float>(kLampCount - remainingLambs) / kLampCount);
    if (remainingLambs <= 0) {
        LevelManager::instance->BringNewTurningObject();
    } else {
        RotateRing();
    }
}

void TurningObjectManager::RotateRing() {
    if (GameManager::instance->state != GameState::GamePlay) return;
    // Adds to the target, not to the current angle, so a hit during a turn loses no degrees: two
    // quick hits leave the target 36 degrees on.
    rotation.z += turningDegree;
    if (!rotateWithOutTween) RotateRingwithTween();
}

void TurningObjectManager::RotateWithOutTween() {
    if (isInTurnAnim) return;
    const float factor = turningSpeed * Time::deltaTime();
    // At speed 10 and a 1/60 s frame the factor is about 0.17, so the ring covers a sixth of the
    // remaining turn and slows as it nears the target.
    transform().SetRotation(Nlerp(transform().rotation(), EulerToQuaternion(rotation), factor));
}

void TurningObjectManager::RotateRingwithTween() {
    // A hit during a turn starts the next turn from wherever the ring is.
    tweens().Kill(*gameObject);
    tweens().Rotate(transform(), rotation, rotationTurnTimeTween);
}

void TurningObjectManager::SetLightningColor(Color color) {
    ColorManager::instance->smallLetLampMaterial->SetColor("_TintColor", color);
}

Routine TurningObjectManager::StartScrewingAnim() {
    const size_t n = childLambs.size();
    for (size_t i = 0; i < n; ++i) {
        childLambs[i]->gameObject->SetActive(true);
        childLambs[i]->StartScrewAnim();
        // The whole pass lasts 0.375 s whatever the lamp count; 20 lamps wait 0.01875 s each.
        co_await WaitForSeconds(0.375 / static_cast<double>(n));
    }
    GameManager::instance->ReadyToStart();
}

void TurningObjectManager::LampScrewAnim() { StartCoroutine(StartScrewingAnim()); }

void TurningObjectManager::TurnForLevelUp() {
    tweens().Kill(*gameObject);
    if (platform) platform->StartCoroutine(platform->StartCenterLight(LevelManager::instance->GetNextPlatForm()));
    if (anim) anim->SetEnabled(true);
    isInTurnAnim = true;
}

void TurningObjectManager::SetToDefaultStatus() {
    if (platform) platform->CloseAllLamps();
    if (anim) anim->SetEnabled(false);
    remainingLambs = kLampCount;
    isInTurnAnim = false;
    transform().SetEulerAngles(startRotation);
    turningDegree = 360.0f / kLampCount;
    rotation = startRotation;
    for (NewTargetObject* lamp : childLambs) lamp->SetToDefaultValues();
}

int TurningObjectManager::GetTargetObjectCount() const {
    return static_cast<int>(gameObject->children().size());
}

}  // namespace glowshot
