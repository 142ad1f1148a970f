#pragma once
// The colour scheme of each ring: a twenty-step hue gradient or two
// alternating hues, handed out one colour per shot. Also holds the shared
// lamp materials.
#include <memory>

#include "engine/render/Material.h"
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class ColorManager : public SingleInstance<ColorManager> {
public:
    static constexpr float kAlpha = 0.7f;

    std::shared_ptr<Material> glassMaterial = std::make_shared<Material>("Glass");
    std::shared_ptr<Material> smallLetLampMaterial = std::make_shared<Material>("SmallLamp");
    float startH = 0;          // degrees
    float endH = 0;            // degrees
    float currentH = 0;        // gradient: hue of the next colour
    float colorStepIndex = 0;  // gradient: degrees between two colours
    bool isIn2ColorMode = false;
    int colorCounterFor2ColorMode = 0;

    void Awake() override;

    void GenerateNewColors();
    Color GetColor();

    // Hexcone conversion, hue as a fraction of a turn.
    static Color HsvToRgb(float h, float s, float v);
};

}  // namespace glowshot
