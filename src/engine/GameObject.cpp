#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string objectName)
    : name(std::move(objectName)), transform(*this), scene_(&scene) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_) {
        if (!o->activeSelf_) return false;
    }
    return true;
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    const bool before = activeInHierarchy();
    activeSelf_ = value;
    const bool after = activeInHierarchy();
    if (before != after) scene_->HierarchyActivationChanged(*this, after);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    const Vector3 worldPos = transform.position();
    const Quaternion worldRot = transform.rotation();
    const bool before = activeInHierarchy();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        transform.SetPosition(worldPos);
        transform.SetRotation(worldRot);
    }
    const bool after = activeInHierarchy();
    if (before != after) scene_->HierarchyActivationChanged(*this, after);
}

GameObject* GameObject::FindChild(const std::string& childName) const {
    for (GameObject* child : children_) {
        if (child->name == childName) return child;
        if (GameObject* deeper = child->FindChild(childName)) return deeper;
    }
    return nullptr;
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
    component->gameObject = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    scene_->ComponentAdded(ref);
    return ref;
}

}  // namespace engine
