#pragma once
// A behaviour on a GameObject. Hooks follow the engine's lifecycle: Awake at
// creation (or first activation), OnEnable at every activation, Start once
// before the first Update, Update/LateUpdate each frame while enabled and
// active in the hierarchy, OnDisable and OnDestroy on the way out.
#include <cstdint>
#include <type_traits>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class Collider;
class GameObject;
class Scene;
class Transform;
class TweenManager;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject* gameObject = nullptr;
    Transform& transform() const;
    Scene& scene() const;
    TweenManager& tweens() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    void StartCoroutine(Routine routine);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationQuit() {}
    virtual void OnGUI() {}

    // The per-frame hooks a class overrides (publicly, as every hook here is):
    // the scene walks each hook's own list, so a component without one costs
    // nothing in that walk.
    enum Phase : uint8_t { kUpdate = 1, kLateUpdate = 2, kGui = 4 };
    template <class T>
    static constexpr uint8_t PhasesOf();

private:
    friend class Scene;
    friend class GameObject;
    // What the frame's walks ask of every listed component, kept in one place.
    bool Runs() const;

    uint64_t order_ = 0;  // creation order in the scene: hooks of one pass run in it
    uint8_t phases_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool startQueued_ = false;  // waiting in the scene's list of components to start
};

// A hook that a class does not declare names Component's own, of type void (Component::*)().
template <class T>
constexpr uint8_t Component::PhasesOf() {
    using Hook = void (Component::*)();
    uint8_t phases = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), Hook>) phases |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Hook>) phases |= kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnGUI), Hook>) phases |= kGui;
    return phases;
}

}  // namespace engine
