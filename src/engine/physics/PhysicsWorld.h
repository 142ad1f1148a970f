#pragma once
// Trigger contacts over Bullet's collision world (collision only, no
// dynamics). Each frame: overlaps at the current placement, plus a sweep from
// the last placement for anything that moved further than its own size, so
// a fast bullet never passes through an enemy between two frames. Colliders
// take their object's layer; a pair of layers set to ignore each other is
// never tested, neither by overlap nor by sweep. Contacts that begin in the
// same frame are sent in the order their colliders were made, so a replay
// with the same seed sends the same contacts in the same order.
#include <array>
#include <cstdint>
#include <memory>

namespace engine {

class Collider;

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void Register(Collider& collider);
    void Unregister(Collider& collider);
    // The frame's contact step: finds new overlaps and sends OnTriggerEnter.
    void DispatchContacts();

    static constexpr int kLayerCount = 32;
    // Both ways; every pair of layers meets until told otherwise. Applies from the next contact step.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    int registeredCount() const;
    int overlapCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
