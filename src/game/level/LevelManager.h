#pragma once
// Lays out the three rings of a level, advances through them and moves the
// stack down one step per finished ring.
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class Platform;
class TurningObjectManager;

class LevelManager : public SingleInstance<LevelManager> {
public:
    static constexpr int numberOfLevelTurningObjectCount = 3;
    static constexpr float kFirstHeight = 76;  // the first ring; the others stand 75 above each other
    static constexpr float kRingStep = 75;
    static constexpr float kRingDepth = 12;

    int currentLevelTurnObjectIndex = -1;  // -1 while laying out, 0..2 in play, 3 when done
    int lastLevelIndex = 0;
    float passAnimationTime = 2;  // seconds, before timeMultiplier
    float timeMultiplier = 1;     // set to 2 when the scene starts

    void Start() override;

    void GenerateLevel();
    void BringNewTurningObject();
    void BringNextTurningObject();
    void ScrewAnimForCurrentTurningObject();
    void LightGlowAnim();
    Platform* GetNextPlatForm() const;
    void ClearAllTurningObjects();
    void GlowAtCurrentTurningObject(Color lightColor);
    int GetCurrentTurningObjectRemainingLamp() const;

    const std::vector<TurningObjectManager*>& CurrentLevelObjects() const { return currentLevelObjects; }
    TurningObjectManager* CurrentTurningObject() const;

private:
    std::vector<TurningObjectManager*> currentLevelObjects;
};

}  // namespace glowshot
