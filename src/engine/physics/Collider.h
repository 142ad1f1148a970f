#pragma once
// Trigger volumes. A collider takes its object's world position and rotation
// (its object's scale is not applied: sizes are in world units). Contacts go
// to the components of the collider's own object, in the frame after two
// enabled colliders start to overlap.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Collider : public Component {
public:
    enum class Shape { Sphere, Box, Capsule };

    bool isTrigger = true;
    Vector3 center{0, 0, 0};  // offset in the object's own space

    virtual Shape shape() const = 0;
    const std::string& tag() const;

    void Awake() override;
    void OnDestroy() override;
};

class SphereCollider : public Collider {
public:
    explicit SphereCollider(float r = 0.5f) : radius(r) {}
    float radius;
    Shape shape() const override { return Shape::Sphere; }
};

class BoxCollider : public Collider {
public:
    explicit BoxCollider(Vector3 s = {1, 1, 1}) : size(s) {}
    Vector3 size;  // full edge lengths
    Shape shape() const override { return Shape::Box; }
};

class CapsuleCollider : public Collider {
public:
    CapsuleCollider(float r = 0.5f, float h = 2.0f) : radius(r), height(h) {}
    float radius;
    float height;  // end to end, caps included, along the local y axis
    Shape shape() const override { return Shape::Capsule; }
};

}  // namespace engine
