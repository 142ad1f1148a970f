/*
 * Keeps a platform at a fixed offset from a target and lights its lamps one after another. The
 * centre row leads on to the upper row, and the upper row to the lower row of the next platform,
 * where the chain stops.
 */
#include "game/level/Platform.h"

#include "game/level/LevelManager.h"

namespace glowshot {

// Runs after the frame's Update calls, so the platform follows the target's newest position.
// Rotation is reset each time, so it does not turn with the target.
void Platform::LateUpdate() {
    if (!startReposition || !target) return;
    transform().SetPosition(target->transform.position() + offset);
    transform().SetRotation(kIdentity);
}

void Platform::GiveValues(Transform& targetTrans) {
    gameObject->SetParent(nullptr, true);
    startReposition = true;
    target = Ref<GameObject>(targetTrans.gameObject);
    CloseAllLamps();
}

// Does not stop a lighting routine; one still running goes on to switch on its remaining lamps.
void Platform::CloseAllLamps() {
    for (auto* row : {&upperLamps, &centerLamps, &lowerLamps}) {
        for (GameObject* lamp : *row) lamp->SetActive(false);
    }
}

double Platform::Wait(double base) {
    // Read afresh at every wait, so a new multiplier applies at once.
    const float m = LevelManager::instance ? LevelManager::instance->timeMultiplier : 1.0f;
    // A multiplier of 2 turns a wait of 0.1 into 0.05; zero or less counts as 1, which avoids a
    // division by zero.
    return base / (m > 0 ? m : 1.0f);
}

Routine Platform::StartLowerLight() {
    // Lights from the last lamp to the first. Testing before the decrement lets the unsigned index
    // stop at 0 and skips an empty row.
    for (size_t i = lowerLamps.size(); i-- > 0;) {
        lowerLamps[i]->SetActive(true);
        co_await WaitForSeconds(Wait(kLowerWait));
    }
}

Routine Platform::StartCenterLight(Platform* nextPlatform) {
    // Held as a Ref because the waits span many frames, and tested before use at the end of the
    // chain.
    Ref<Platform> next(nextPlatform);
    for (size_t i = centerLamps.size(); i-- > 0;) {
        centerLamps[i]->SetActive(true);
        co_await WaitForSeconds(Wait(kCenterWait));
    }
    StartCoroutine(StartUpperLight(next.get()));
}

Routine Platform::StartUpperLight(Platform* nextPlatform) {
    Ref<Platform> next(nextPlatform);
    // Unlike the other two rows, this one lights from first to last.
    for (GameObject* lamp : upperLamps) {
        lamp->SetActive(true);
        co_await WaitForSeconds(Wait(kUpperWait));
    }
    if (next) next->StartCoroutine(next->StartLowerLight());
}

void Platform::LightLowerLamps() { StartCoroutine(StartLowerLight()); }
void Platform::LightCenterLamps(Platform* nextPlatform) { StartCoroutine(StartCenterLight(nextPlatform)); }
void Platform::LightUpperLamps(Platform* nextPlatform) { StartCoroutine(StartUpperLight(nextPlatform)); }

}  // namespace glowshot
