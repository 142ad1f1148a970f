#pragma once
// Keeps the ring objects for reuse, oldest first; grows by three, never shrinks.
#include <deque>

#include "engine/Template.h"
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class TurningObjectManager;

class TurningObjectPool : public SingleInstance<TurningObjectPool> {
public:
    static constexpr int kBatch = 3;

    explicit TurningObjectPool(Template ringTemplate) : turningObjectPref(std::move(ringTemplate)) {}

    void Awake() override;

    void GrowPool();
    void AddTurningObjectToPool(TurningObjectManager* turningObject);
    TurningObjectManager* GetTurningObjectFromPool(Vector3 pos);

    int pooledCount() const { return static_cast<int>(turningObjectPool.size()); }
    int createdCount() const { return created; }

private:
    Template turningObjectPref;
    std::deque<TurningObjectManager*> turningObjectPool;
    int created = 0;
};

}  // namespace glowshot
