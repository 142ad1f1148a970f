/*
 * Ties a collider to its scene's physics world: it is registered on Awake and removed again on
 * OnDestroy.
 */
#include "engine/physics/Collider.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {

const std::string& Collider::tag() const { return gameObject->tag; }

void Collider::Awake() { scene().physics().Register(*this); }

void Collider::OnDestroy() { scene().physics().Unregister(*this); }

}  // namespace engine
