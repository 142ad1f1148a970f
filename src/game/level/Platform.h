#pragma once
// The ring's lamp platform: follows its ring upright and lights its three rows
// in chains from one ring's platform to the next.
#include <vector>

#include "engine/EngineTypes.h"

namespace glowshot {

class Platform : public Component {
public:
    static constexpr double kLowerWait = 0.1;   // seconds per lamp, before timeMultiplier
    static constexpr double kCenterWait = 0.15;
    static constexpr double kUpperWait = 0.1;

    Ref<GameObject> target;
    bool startReposition = false;
    Vector3 offset{0, 0, 0};
    std::vector<GameObject*> upperLamps;   // lit first to last
    std::vector<GameObject*> centerLamps;  // lit last to first
    std::vector<GameObject*> lowerLamps;   // lit last to first
    GameObject* gradientLabel = nullptr;

    // After the tweens of the frame, so the platform never lags its ring.
    void LateUpdate() override;

    void GiveValues(Transform& targetTrans);
    void CloseAllLamps();
    Routine StartLowerLight();
    Routine StartCenterLight(Platform* nextPlatform);
    Routine StartUpperLight(Platform* nextPlatform);
    void LightLowerLamps();
    void LightCenterLamps(Platform* nextPlatform);
    void LightUpperLamps(Platform* nextPlatform);

private:
    static double Wait(double base);
};

}  // namespace glowshot
