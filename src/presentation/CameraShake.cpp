/*
 * Shakes this object's rotation at random until a countdown runs out. A call during a shake only
 * refills the countdown, so shakes are prolonged and never run side by side.
 */
#include "presentation/CameraShake.h"

namespace glowshot {

void CameraShake::ShakeCamera() {
    ++shakes;
    _duration = shakeDuration;
    if (!isRunning) StartCoroutine(Shake());
}

Routine CameraShake::Shake() {
    isRunning = true;
    while (_duration > 0) {
        Vector3 offset = Random::insideUnitSphere() * shakeAmount;
        offset.z = 0;  // never a roll
        _duration -= Time::deltaTime();
        if (!smooth) {
            transform().SetLocalRotation(EulerToQuaternion(initRotation + offset));
        } else {
            // Clamped so that a long frame cannot blend past the target.
            const float k = std::clamp(Time::deltaTime() * smoothAmount, 0.0f, 1.0f);
            transform().SetLocalRotation(Nlerp(transform().localRotation(), EulerToQuaternion(Vector3(offset.x, offset.y, 0)), k));
        }
        co_await WaitForEndOfFrame{};
    }
    // Removes whatever offset the last frame left.
    transform().SetLocalRotation(EulerToQuaternion(initRotation));
    isRunning = false;
}

}  // namespace glowshot
