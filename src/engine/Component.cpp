/*
 * Links a component to its object and scene: the accessors go through gameObject, which must be
 * set first, and enabling and coroutines depend on whether that object is active.
 */
#include "engine/Component.h"

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {

Transform& Component::transform() const { return gameObject->transform; }
Scene& Component::scene() const { return gameObject->scene(); }
TweenManager& Component::tweens() const { return scene().tweens(); }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // Before Awake, or on an inactive object, only the flag changes and no hook runs.
    if (!awoken_ || !gameObject->activeInHierarchy()) return;
    if (value) {
        scene().QueueStart(*this);
        OnEnable();
    } else {
        OnDisable();
    }
}

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject->activeInHierarchy(); }

void Component::StartCoroutine(Routine routine) {
    // Only the object's activity counts: a disabled component can still start a routine.
    if (!gameObject->activeInHierarchy()) {
        Debug::LogWarning("Coroutine couldn't be started because the game object '" +
                          gameObject->name + "' is inactive");
        return;
    }
    scene().routines().Start(*this, std::move(routine));
}

void Component::StopAllCoroutines() { scene().routines().StopAll(*this); }

}  // namespace engine
