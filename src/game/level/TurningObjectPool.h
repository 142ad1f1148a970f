#pragma once
// Keeps the ring objects for reuse, oldest first; grows by three, never shrinks.
#include "engine/Template.h"
#include "engine/EngineTypes.h"
#include "game/PoolQueue.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class TurningObjectManager;

class TurningObjectPool : public SingleInstance<TurningObjectPool> {
public:
    static constexpr int kBatch = 3;

    explicit TurningObjectPool(Template ringTemplate) : turningObjectPool(std::move(ringTemplate), kBatch, Vector3(0, 0, 0)) {}

    void Awake() override;

    void GrowPool();
    void AddTurningObjectToPool(TurningObjectManager* turningObject);
    TurningObjectManager* GetTurningObjectFromPool(Vector3 pos);

    int pooledCount() const { return turningObjectPool.pooled(); }
    int createdCount() const { return turningObjectPool.created(); }

private:
    // Its template's rotation is the start rotation of every ring handed out.
    PoolQueue<TurningObjectManager> turningObjectPool;
};

}  // namespace glowshot
