#include "game/level/TurningObjectPool.h"

#include <algorithm>

#include "game/level/TurningObjectManager.h"

namespace glowshot {

void TurningObjectPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void TurningObjectPool::GrowPool() {
    for (int i = 0; i < kBatch; ++i) {
        GameObject& copy = scene().Instantiate(turningObjectPref, Vector3(0, 0, 0), kIdentity, gameObject);
        ++created;
        AddTurningObjectToPool(copy.GetComponent<TurningObjectManager>());
    }
}

void TurningObjectPool::AddTurningObjectToPool(TurningObjectManager* turningObject) {
    if (!turningObject) return;
    turningObject->gameObject->SetActive(false);
    // Returning a ring twice would hand it out to two places at once.
    if (std::find(turningObjectPool.begin(), turningObjectPool.end(), turningObject) != turningObjectPool.end()) return;
    turningObjectPool.push_back(turningObject);
}

TurningObjectManager* TurningObjectPool::GetTurningObjectFromPool(Vector3 pos) {
    if (turningObjectPool.empty()) GrowPool();
    TurningObjectManager* ring = turningObjectPool.front();
    turningObjectPool.pop_front();
    ring->transform().SetPosition(pos);
    ring->transform().SetRotation(turningObjectPref.rotation);
    ring->gameObject->SetActive(true);
    return ring;
}

}  // namespace glowshot
