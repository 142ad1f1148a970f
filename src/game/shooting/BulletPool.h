#pragma once
// Keeps the bullets, oldest returned first out; grows by seven, never shrinks.
#include <deque>

#include "engine/Template.h"
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class Bullet;

class BulletPool : public SingleInstance<BulletPool> {
public:
    static constexpr int kBatch = 7;

    explicit BulletPool(Template bulletTemplate) : bulletPref(std::move(bulletTemplate)) {}

    void Awake() override;

    void GrowPool();
    void AddBulletToPool(Bullet* bullet);
    Bullet* GetBulletFromPool(Vector3 position, Quaternion rotation);

    int pooledCount() const { return static_cast<int>(bulletPool.size()); }
    int createdCount() const { return created; }

private:
    Template bulletPref;
    std::deque<Bullet*> bulletPool;
    int created = 0;
};

}  // namespace glowshot
