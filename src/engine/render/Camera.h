#pragma once
// The view the 3D scene is seen through. Left-handed like the rest of the
// engine: the camera looks along its +z, y is up, x to the right. Its picture
// fills the screen's portrait canvas, so the aspect is the canvas's.
#include <glm/mat4x4.hpp>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera : public Component {
public:
    float fieldOfView = 60.0f;     // degrees, vertical
    float nearClipPlane = 0.3f;    // world units
    float farClipPlane = 200.0f;   // world units: past the ring stack's next ring, which stands 75 above
    Color backgroundColor{0.035f, 0.022f, 0.085f, 1};  // a deep night violet: glows read against it

    // The first enabled camera made, or null: the one the 3D view uses.
    static Camera* main() { return main_; }

    void Awake() override;
    void OnDestroy() override;

    float aspect() const;
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;

    // A world point to window pixels (top-left origin) inside the canvas; z is
    // the depth in world units in front of the camera (negative behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;

private:
    static inline Camera* main_ = nullptr;
};

}  // namespace engine
