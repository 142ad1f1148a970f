/*
 * Fills a queue of rings at Awake and hands each one out placed, turned and then activated.
 */
#include "game/level/TurningObjectPool.h"

#include "game/level/TurningObjectManager.h"

namespace glowshot {

void TurningObjectPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void TurningObjectPool::GrowPool() { turningObjectPool.Grow(*gameObject); }

void TurningObjectPool::AddTurningObjectToPool(TurningObjectManager* turningObject) {
    turningObjectPool.Add(turningObject);
}

TurningObjectManager* TurningObjectPool::GetTurningObjectFromPool(Vector3 pos) {
    TurningObjectManager* ring = turningObjectPool.Take(*gameObject);
    ring->transform().SetPosition(pos);
    // Overwrites whatever angle an earlier use left, so the ring begins at the template's
    // rotation.
    ring->transform().SetRotation(turningObjectPool.prefab().rotation);
    ring->gameObject->SetActive(true);
    return ring;
}

}  // namespace glowshot
