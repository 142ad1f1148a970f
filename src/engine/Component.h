#pragma once
// A behaviour on a GameObject. Hooks follow the engine's lifecycle: Awake at
// creation (or first activation), OnEnable at every activation, Start once
// before the first Update, Update/LateUpdate each frame while enabled and
// active in the hierarchy, OnDisable and OnDestroy on the way out.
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

private:
    friend class Scene;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
};

}  // namespace engine
