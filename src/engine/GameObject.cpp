/*
 * Links objects into a tree through raw pointers kept on both sides, and caches on each whether it
 * and its ancestors are all active. SetActive and SetParent each change one input of that cache,
 * refresh the subtree, then tell the scene, but only if this object's own state flipped.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string objectName)
    : name(std::move(objectName)), transform(*this), scene_(&scene) {}

GameObject::~GameObject() = default;

void GameObject::RefreshActiveInHierarchy() {
    const bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees
    // Set before the recursion, because each child reads this flag through its parent_.
    activeInHierarchy_ = now;
    for (GameObject* child : children_) child->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    const bool before = activeInHierarchy();
    activeSelf_ = value;
    RefreshActiveInHierarchy();
    const bool after = activeInHierarchy();
    // Switching on a child of an inactive parent leaves both values false, so the scene hears
    // nothing.
    if (before != after) scene_->HierarchyActivationChanged(*this, after);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Read before parent_ changes: this is the placement under the old parent.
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
    RefreshActiveInHierarchy();
    const bool after = activeInHierarchy();
    if (before != after) scene_->HierarchyActivationChanged(*this, after);
}

// Depth-first: a match inside the first child wins over the second child itself.
GameObject* GameObject::FindChild(const std::string& childName) const {
    for (GameObject* child : children_) {
        if (child->name == childName) return child;
        if (GameObject* deeper = child->FindChild(childName)) return deeper;
    }
    return nullptr;
}

Component& GameObject::Attach(std::unique_ptr<Component> component, uint8_t phases) {
    component->gameObject = this;
    component->phases_ = phases;
    // Taken before the move, which leaves component null.
    Component& ref = *component;
    components_.push_back(std::move(component));
    scene_->ComponentAdded(ref);
    return ref;
}

}  // namespace engine
