#pragma once
// The camera's short shake as each enemy of a new group arrives; a request
// while shaking restarts the time left. It always ends at the resting rotation.
#include "engine/EngineTypes.h"

namespace glowshot {

class CameraShake : public Component {
public:
    static inline CameraShake* instace = nullptr;  // spelled so by every caller

    float shakeAmount = 0.6f;     // degrees, the largest offset of a step
    float shakeDuration = 0.25f;  // seconds from the latest request
    bool smooth = false;
    float smoothAmount = 5;       // per second, in smooth mode
    int shakes = 0;               // requests seen

    void Awake() override { instace = this; }
    void OnDestroy() override {
        if (instace == this) instace = nullptr;
    }
    void Start() override { initRotation = transform().eulerAngles(); }

    void ShakeCamera();
    Routine Shake();

    bool running() const { return isRunning; }
    Vector3 restingRotation() const { return initRotation; }

private:
    float _duration = 0;
    bool isRunning = false;
    Vector3 initRotation{0, 0, 0};
};

}  // namespace glowshot
