/*
 * Switches one lamp between hidden, screwed in and lit. RecordCreation has to run before the first
 * screw-in, because it stores the resting position that SetToDefaultValues later restores.
 * StartGlow tints the glass, swaps the glowing parts in for the default ones and starts a pulse,
 * whose tweens go on after the call returns. The active state of mainGlow is what isLit reads.
 */
#include "game/level/NewTargetObject.h"

#include <memory>

#include "engine/render/MeshRenderer.h"
#include "engine/tween/TweenManager.h"
#include "presentation/ColorManager.h"

namespace glowshot {

void NewTargetObject::RecordCreation() {
    startPosition = transform().localPosition();
    if (mainGlow) mainGlowRenderer = mainGlow->GetComponent<MeshRenderer>();
    if (mainGlass) mainGlassRenderer = mainGlass->GetComponent<MeshRenderer>();
}

// The tint is ignored when tinted is false, which leaves a plain copy of the scheme's glass.
void NewTargetObject::PutGlassCopy(bool tinted, Color tint) {
    if (!mainGlassRenderer && mainGlass) mainGlassRenderer = mainGlass->GetComponent<MeshRenderer>();
    if (!mainGlassRenderer) return;
    // A fresh copy each time: the shared glass stays the colour scheme's.
    auto copy = ColorManager::instance->glassMaterial->Copy();
    if (tinted) {
        copy->SetColor("_Tint", tint);
        copy->SetFloat("_GlassTint", 1);
    }
    auto slots = mainGlassRenderer->materials();
    // The glass belongs in slot 1. With one material present, slot 0 is kept and only the missing
    // slot is filled.
    if (slots.size() < 2) slots.resize(2, copy);
    slots[1] = copy;
    mainGlassRenderer->SetMaterials(std::move(slots));
}

void NewTargetObject::StartGlow(Color lightColor) {
    PutGlassCopy(true, lightColor);
    if (mainGlowRenderer) mainGlowRenderer->material().SetColor("_Color", lightColor);
    if (mainGlow) mainGlow->SetActive(true);
    if (mainGlass) mainGlass->SetActive(true);
    if (tungstenGlow) tungstenGlow->SetActive(true);
    if (tungstenDefault) tungstenDefault->SetActive(false);
    GlowEffect(lightColor);
}

// Raises alpha from 0.35 to 1 in 0.2 seconds and lowers it again in 0.3, at the default settings.
// The callbacks test their references because they run later. They change colour only, so a pulse
// still running after a reset cannot make the lamp count as lit.
void NewTargetObject::GlowEffect(Color usedColor) {
    // Each pulse has its own colour copy, so two pulses never mix.
    auto color = std::make_shared<Color>(usedColor);
    Ref<MeshRenderer> glow(mainGlowRenderer);
    auto step = [color, glow](float alpha) {
        color->a = alpha;
        if (glow) glow->material().SetColor("_Color", *color);
    };
    Ref<NewTargetObject> self(this);
    tweens().Value(*gameObject, normalAlpha, effecAlpha, kPulseUp, step).OnComplete([self, step] {
        if (self) self->tweens().Value(*self->gameObject, self->effecAlpha, self->normalAlpha, kPulseDown, step);
    });
}

// Does not show the lamp, so the caller must activate it after a reset. The 720 degrees are two
// full turns, so a finished screw-in leaves the rotation as it was and the reset restores only the
// position.
void NewTargetObject::StartScrewAnim() {
    tweens().LocalMove(transform(), Vector3(0, 0, 0), kScrewTime);
    tweens().LocalRotateAdd(transform(), Vector3(0, 720, 0), kScrewTime);
}

void NewTargetObject::SetToDefaultValues() {
    PutGlassCopy(false, Colors::white);
    if (mainGlow) mainGlow->SetActive(false);
    if (mainGlass) mainGlass->SetActive(true);
    if (tungstenGlow) tungstenGlow->SetActive(false);
    if (tungstenDefault) tungstenDefault->SetActive(true);
    transform().SetLocalPosition(startPosition);
    gameObject->SetActive(false);
}

}  // namespace glowshot
