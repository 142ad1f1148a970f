#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;  // 0..31: the physics world's layer matrix says which layers' colliders meet
    bool dontDestroyOnLoad = false;  // kept across scene changes (the engine has one scene today)
    Transform transform;

    bool activeSelf() const { return activeSelf_; }
    // Kept up to date by SetActive and SetParent: every frame asks it of every component.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    // Keeps the world placement by default, like re-parenting in an editor.
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    GameObject* FindChild(const std::string& childName) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Scene& scene() const { return *scene_; }
    bool destroyPending() const { return destroyPending_; }

private:
    friend class Scene;
    Component& Attach(std::unique_ptr<Component> component, uint8_t phases);

    // Taken from a reference in the constructor, so it starts out non-null.
    Scene* scene_;
    void RefreshActiveInHierarchy();

    bool activeSelf_ = true;
    // Starts true like activeSelf_, which is right for a new object without a parent.
    bool activeInHierarchy_ = true;  // activeSelf_ here and on every parent
    bool destroyPending_ = false;
    // Null for a root. Neither this pointer nor children_ owns the objects it refers to.
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    // Held by pointer, so references returned by AddComponent survive growth of the vector.
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T&>(Attach(std::move(component), Component::PhasesOf<T>()));
}

// The cast also matches classes derived from T, and the first one added wins.
template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (auto* found = dynamic_cast<T*>(c.get())) return found;
    }
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // Tested again at each level, so an inactive child hides its whole subtree.
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* found = GetComponent<T>()) return found;
    for (GameObject* child : children_) {
        if (auto* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    }
    return nullptr;
}

}  // namespace engine
