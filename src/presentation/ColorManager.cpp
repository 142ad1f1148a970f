/*
 * Picks a colour scheme at random in GenerateNewColors, then hands out its hues one by one through
 * GetColor at full saturation and value. Both share the start hue and the counters, so a new
 * scheme must be picked before its first colour is asked for.
 */
#include "presentation/ColorManager.h"

#include <cmath>

namespace glowshot {

void ColorManager::Awake() {
    // A second scheme would hand out colours nobody asked for.
    if (instance && instance != this) {
        scene().Destroy(*gameObject);
        return;
    }
    SingleInstance::Awake();
}

void ColorManager::GenerateNewColors() {
    const int m = Random::Range(0, 2);
    if (m == 1) {
        colorCounterFor2ColorMode = 0;
        isIn2ColorMode = true;
        startH = static_cast<float>(Random::Range(10, 180));
        endH = static_cast<float>(Random::Range(190, 359));
        return;
    }
    isIn2ColorMode = false;
    startH = static_cast<float>(Random::Range(0, 359));
    const auto e = static_cast<float>(Random::Range(0, 359));
    currentH = startH;
    // The gradient always climbs: from 300 to 40, d is -260 and wraps to 100, so each colour lies
    // 5 degrees further and the hue passes through 0.
    float d = e - startH;
    if (d < 0) d += 360;
    colorStepIndex = d / 20;
    endH = e;
}

Color ColorManager::GetColor() {
    float hue;
    if (isIn2ColorMode) {
        const int c = colorCounterFor2ColorMode++;
        hue = (c % 2 != 0) ? endH : startH;
    } else {
        hue = currentH;
        currentH = std::fmod(currentH + colorStepIndex, 360.0f);
    }
    Color color = HsvToRgb(hue / 360.0f, 1, 1);
    color.a = kAlpha;
    return color;
}

Color ColorManager::HsvToRgb(float h, float s, float v) {
    // Whole turns drop out, so 1.25 and -0.75 both become 0.25. That scales to 1.5, which is
    // sector 1 with f 0.5, and with s and v at 1 gives {0.5, 1, 0, 1}.
    h = h - std::floor(h);
    const float scaled = h * 6.0f;
    const int sector = static_cast<int>(scaled) % 6;
    const float f = scaled - std::floor(scaled);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

}  // namespace glowshot
