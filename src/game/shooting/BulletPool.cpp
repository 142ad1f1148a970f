#include "game/shooting/BulletPool.h"

#include <algorithm>

#include "game/shooting/Bullet.h"

namespace glowshot {

void BulletPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void BulletPool::GrowPool() {
    for (int i = 0; i < kBatch; ++i) {
        GameObject& copy = scene().Instantiate(bulletPref, Vector3(30, 30, 30), kIdentity, gameObject);
        ++created;
        AddBulletToPool(copy.GetComponent<Bullet>());
    }
}

void BulletPool::AddBulletToPool(Bullet* bullet) {
    if (!bullet) return;
    bullet->gameObject->SetActive(false);
    // A bullet that hits two enemies in one frame comes back twice; queue it once.
    if (std::find(bulletPool.begin(), bulletPool.end(), bullet) != bulletPool.end()) return;
    bulletPool.push_back(bullet);
}

Bullet* BulletPool::GetBulletFromPool(Vector3 position, Quaternion rotation) {
    if (bulletPool.empty()) GrowPool();
    Bullet* bullet = bulletPool.front();
    bulletPool.pop_front();
    bullet->transform().SetPosition(position);
    bullet->transform().SetRotation(rotation);
    bullet->gameObject->SetActive(true);
    return bullet;
}

}  // namespace glowshot
