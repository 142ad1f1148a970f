/*
 * Runs the three rings of a level as one stack. GenerateLevel takes them from the pool and steps
 * the index from -1 to 0; each later BringNewTurningObject moves the index on, and
 * BringNextTurningObject then lowers the stack and screws in the ring at that index. Everything
 * that acts on the current ring goes through CurrentTurningObject, which gives null before a
 * layout and after the third ring.
 */
#include "game/level/LevelManager.h"

#include <memory>

#include <fmt/format.h>

#include "engine/tween/TweenManager.h"
#include "game/flow/GameManager.h"
#include "game/level/Platform.h"
#include "game/level/TurningObjectManager.h"
#include "game/level/TurningObjectPool.h"
#include "presentation/AudioManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

// Halves the ring moves here and the lamp waits in Platform, which reads the same multiplier.
void LevelManager::Start() {
    timeMultiplier = 2;
    Debug::Log(fmt::format("Time Multiplier: {}", timeMultiplier));
}

void LevelManager::GenerateLevel() {
    currentLevelObjects.assign(numberOfLevelTurningObjectCount, nullptr);
    // The rings stand at heights 76, 151 and 226. Each move lowers them by 75, so the ring in play
    // comes to rest at height 1.
    for (int i = 0; i < numberOfLevelTurningObjectCount; ++i) {
        TurningObjectManager* ring = TurningObjectPool::instance->GetTurningObjectFromPool(
            Vector3(0, kFirstHeight + kRingStep * static_cast<float>(i), kRingDepth));
        currentLevelObjects[static_cast<size_t>(i)] = ring;
        if (ring->platform && ring->platform->gradientLabel) ring->platform->gradientLabel->SetActive(i == 0);
    }
    currentLevelTurnObjectIndex = -1;
    BringNewTurningObject();
}

// Advances the index and reports it, but does not move the stack. The first call after a layout
// has no finished ring to report; the third ring's end raises the index to 3 and goes to LevelUp
// instead of starting another part.
void LevelManager::BringNewTurningObject() {
    const int k = ++currentLevelTurnObjectIndex;
    lastLevelIndex = k;
    const int level = GameManager::instance->level;
    if (k != 0) {
        AnalyticsManager::LevelSuccess(level, k - 1);
        if (k == numberOfLevelTurningObjectCount) {
            AudioManager::instance->Play("LevelUp");
            GameManager::instance->LevelUp();
            return;
        }
    }
    AnalyticsManager::GameStart(level, k);
    AudioManager::instance->Play("ClearStage");
    GameManager::instance->ClearLevelPart();
}

void LevelManager::BringNextTurningObject() {
    const int k = currentLevelTurnObjectIndex;
    // Nothing moves before a layout or once the index has reached 3.
    if (k < 0 || k >= numberOfLevelTurningObjectCount) return;
    if (k >= 1) currentLevelObjects[static_cast<size_t>(k - 1)]->TurnForLevelUp();
    LightGlowAnim();
    const float duration = passAnimationTime / timeMultiplier;
    // At multiplier 2 a move takes 1 second, and for the later rings it starts after 0.85 seconds,
    // once the finished ring has begun TurnForLevelUp.
    const float delay = (k == 0 ? 0.0f : 1.7f) / timeMultiplier;
    // Three tweens finish the move; only the first completion starts the screw-in.
    auto screwStarted = std::make_shared<bool>(false);
    for (TurningObjectManager* ring : currentLevelObjects) {
        Transform& t = ring->transform();
        // The target height is taken from where the ring is now, so calling this during an earlier
        // move would leave the stack off its steps. The flag is shared by pointer because each of
        // the callbacks holds its own capture.
        tweens().MoveY(t, t.position().y - kRingStep, duration).SetDelay(delay).OnComplete([this, screwStarted] {
            if (*screwStarted) return;
            *screwStarted = true;
            ScrewAnimForCurrentTurningObject();
        });
    }
}

void LevelManager::ScrewAnimForCurrentTurningObject() {
    if (TurningObjectManager* ring = CurrentTurningObject()) ring->StartCoroutine(ring->StartScrewingAnim());
}

void LevelManager::LightGlowAnim() {
    if (currentLevelTurnObjectIndex != 0) return;
    Platform* platform = currentLevelObjects[0]->platform;
    if (platform) platform->StartCoroutine(platform->StartLowerLight());
}

// Goes by the current index, so it gives the platform after a finished ring only once
// BringNewTurningObject has advanced.
Platform* LevelManager::GetNextPlatForm() const {
    const TurningObjectManager* ring = CurrentTurningObject();
    return ring ? ring->platform : nullptr;
}

// Resets each ring before pooling it. The pointers stay in the list until the next GenerateLevel,
// so call this once per layout or the same rings go to the pool twice.
void LevelManager::ClearAllTurningObjects() {
    for (TurningObjectManager* ring : currentLevelObjects) {
        ring->SetToDefaultStatus();
        TurningObjectPool::instance->AddTurningObjectToPool(ring);
    }
}

void LevelManager::GlowAtCurrentTurningObject(Color lightColor) {
    if (TurningObjectManager* ring = CurrentTurningObject()) ring->GlowLight(lightColor);
}

// Gives 0 when no ring is current, so 0 alone does not prove that a ring was finished.
int LevelManager::GetCurrentTurningObjectRemainingLamp() const {
    const TurningObjectManager* ring = CurrentTurningObject();
    return ring ? ring->remainingLambs : 0;
}

TurningObjectManager* LevelManager::CurrentTurningObject() const {
    const int k = currentLevelTurnObjectIndex;
    if (k < 0 || k >= static_cast<int>(currentLevelObjects.size())) return nullptr;
    return currentLevelObjects[static_cast<size_t>(k)];
}

}  // namespace glowshot
