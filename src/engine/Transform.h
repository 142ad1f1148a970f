#pragma once
// Placement of a GameObject: local position, rotation and scale under its parent.
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Math.h"

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : gameObject(&owner) {}

    GameObject* const gameObject;

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) { localPosition_ = p; }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = glm::normalize(q); }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) { localScale_ = s; }
    Vector3 localEulerAngles() const { return QuaternionToEuler(localRotation_); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(EulerToQuaternion(degrees)); }

    Vector3 position() const;
    void SetPosition(Vector3 world);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& world);
    Vector3 eulerAngles() const { return QuaternionToEuler(rotation()); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(EulerToQuaternion(degrees)); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }

    // Turns about an axis given in local space (self) or world space.
    void Rotate(Vector3 axis, float degrees, bool localSpace = true);

    Transform* parent() const;
    // Local space to world space, the parents' placements included (what a renderer draws with).
    glm::mat4 localToWorldMatrix() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

private:
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_ = kIdentity;
    Vector3 localScale_{1, 1, 1};
};

}  // namespace engine
