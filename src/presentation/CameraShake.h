#pragma once
// The camera shake. Still partial: it counts the shakes asked for; the shake
// itself comes with the effects work.
#include "game/EngineTypes.h"

namespace glowshot {

class CameraShake : public Component {
public:
    static inline CameraShake* instace = nullptr;  // spelled so by every caller
    int shakes = 0;

    void Awake() override { instace = this; }
    void OnDestroy() override {
        if (instace == this) instace = nullptr;
    }
    void ShakeCamera() { ++shakes; }
};

}  // namespace glowshot
