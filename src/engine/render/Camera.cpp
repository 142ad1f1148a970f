/*
 * Tracks the main camera and builds the matrices that take a world point through view and clip
 * space to canvas pixels.
 */
#include "engine/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/GameObject.h"
#include "engine/Screen.h"

namespace engine {

void Camera::Awake() {
    if (!main_) main_ = this;
}

void Camera::OnDestroy() {
    // No other camera is promoted; main stays null until another one's Awake.
    if (main_ == this) main_ = nullptr;
}

float Camera::aspect() const {
    const Rect& v = Screen::viewport();
    return v.height > 0 ? v.width / v.height : 1.0f;
}

glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Vector3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

glm::mat4 Camera::projectionMatrix() const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const glm::vec4 eye = viewMatrix() * glm::vec4(world, 1);
    const glm::vec4 clip = projectionMatrix() * eye;
    // w is zero for points in the camera's own plane; the tiny value avoids dividing by it.
    const float w = clip.w != 0 ? clip.w : 1e-6f;
    const float nx = clip.x / w, ny = clip.y / w;
    const Rect& v = Screen::viewport();
    // Pixel y grows downwards, so ny is flipped: on a canvas 400 high, ny 0.5 lands 100 below its
    // top.
    return Vector3(v.x + (nx * 0.5f + 0.5f) * v.width, v.y + (0.5f - ny * 0.5f) * v.height, eye.z);
}

}  // namespace engine
