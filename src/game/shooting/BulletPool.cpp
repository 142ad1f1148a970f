/*
 * Fills the bullet queue at Awake and activates a bullet only after placing and aiming it, so a
 * reused shot does not appear where its last flight ended.
 */
#include "game/shooting/BulletPool.h"

#include "game/shooting/Bullet.h"

namespace glowshot {

void BulletPool::Awake() {
    SingleInstance::Awake();
    GrowPool();
}

void BulletPool::GrowPool() { bulletPool.Grow(*gameObject); }

void BulletPool::AddBulletToPool(Bullet* bullet) { bulletPool.Add(bullet); }

Bullet* BulletPool::GetBulletFromPool(Vector3 position, Quaternion rotation) {
    Bullet* bullet = bulletPool.Take(*gameObject);
    bullet->transform().SetPosition(position);
    bullet->transform().SetRotation(rotation);
    bullet->gameObject->SetActive(true);
    return bullet;
}

}  // namespace glowshot
