/*
 * Works out world placement on demand by recursing up the parent chain. Only local values are
 * stored and nothing is cached, so a moved parent shows in its children at the next read. The
 * world setters go the other way, turning a world value into the parent's space before storing it.
 */
#include "engine/Transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/GameObject.h"

namespace engine {

Transform* Transform::parent() const {
    GameObject* p = gameObject->parent();
    return p ? &p->transform : nullptr;
}

glm::mat4 Transform::localToWorldMatrix() const {
    const glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_),
                                       localScale_);
    const Transform* up = parent();
    return up ? up->localToWorldMatrix() * local : local;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = localPosition_ + localRotation_ * (localScale_ * local);
    const Transform* up = parent();
    return up ? up->TransformPoint(p) : p;
}

// Undoes the ancestors first, then this transform's offset, rotation and scale, the reverse of
// TransformPoint. The division needs every scale component to be non-zero.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    const Transform* up = parent();
    const Vector3 inParent = up ? up->InverseTransformPoint(world) : world;
    const Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    return unrotated / localScale_;
}

Vector3 Transform::position() const {
    const Transform* up = parent();
    return up ? up->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
    const Transform* up = parent();
    localPosition_ = up ? up->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
    const Transform* up = parent();
    return up ? glm::normalize(up->rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(const Quaternion& world) {
    const Transform* up = parent();
    SetLocalRotation(up ? glm::inverse(up->rotation()) * world : world);
}

// A plain product per component that leaves rotations out: 2 under a parent of 3 gives 6.
Vector3 Transform::lossyScale() const {
    const Transform* up = parent();
    return up ? up->lossyScale() * localScale_ : localScale_;
}

// Multiplying the turn on the right applies it in local axes, on the left in world axes. The axis
// may have any length but zero, as it is normalized.
void Transform::Rotate(Vector3 axis, float degrees, bool localSpace) {
    const Quaternion turn = AngleAxis(glm::radians(degrees), glm::normalize(axis));
    if (localSpace) {
        SetLocalRotation(localRotation_ * turn);
    } else {
        SetRotation(turn * rotation());
    }
}

}  // namespace engine
