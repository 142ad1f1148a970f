#pragma once
// One target lamp: screws in when its ring is presented, lights with a glow
// pulse in the bullet's colour, and goes back hidden and unlit on reset.
#include "engine/EngineTypes.h"

namespace engine {
class MeshRenderer;
}

namespace glowshot {

class NewTargetObject : public Component {
public:
    static constexpr float kScrewTime = 0.5f;  // seconds
    static constexpr float kPulseUp = 0.2f;
    static constexpr float kPulseDown = 0.3f;

    GameObject* mainGlass = nullptr;
    GameObject* mainGlow = nullptr;
    GameObject* tungstenGlow = nullptr;
    GameObject* tungstenDefault = nullptr;
    MeshRenderer* mainGlowRenderer = nullptr;
    MeshRenderer* mainGlassRenderer = nullptr;
    float normalAlpha = 0.35f;
    float effecAlpha = 1.0f;
    Vector3 startPosition{0, 0, 0};

    // At creation with its ring, active or not: the resting place and the renderers.
    void RecordCreation();

    void StartGlow(Color lightColor);
    void GlowEffect(Color usedColor);
    void StartScrewAnim();
    void SetToDefaultValues();

    bool isLit() const { return mainGlow && mainGlow->activeSelf(); }

private:
    void PutGlassCopy(bool tinted, Color tint);
};

}  // namespace glowshot
