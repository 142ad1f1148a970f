/*
 * Gives shooters and bullets one shared store: Awake stocks it, GetBulletFromPool takes a shot
 * out, and AddBulletToPool puts it back.
 */
#pragma once
// Keeps the bullets, oldest returned first out; grows by seven, never shrinks.
#include "engine/Template.h"
#include "engine/EngineTypes.h"
#include "game/PoolQueue.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class Bullet;

class BulletPool : public SingleInstance<BulletPool> {
public:
    static constexpr int kBatch = 7;

    explicit BulletPool(Template bulletTemplate) : bulletPool(std::move(bulletTemplate), kBatch, Vector3(30, 30, 30)) {}

    void Awake() override;

    void GrowPool();
    void AddBulletToPool(Bullet* bullet);
    // The bullet comes back active and already flying; it returns itself on reaching the ring
    // during play or on touching an enemy.
    Bullet* GetBulletFromPool(Vector3 position, Quaternion rotation);

    int pooledCount() const { return bulletPool.pooled(); }
    int createdCount() const { return bulletPool.created(); }

private:
    PoolQueue<Bullet> bulletPool;
};

}  // namespace glowshot
