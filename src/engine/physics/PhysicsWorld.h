#pragma once
// Trigger contacts over Bullet's collision world (collision only, no
// dynamics). Each frame: overlaps at the current placement, plus a sweep from
// the last placement for anything that moved further than its own size, so
// a fast bullet never passes through an enemy between two frames.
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

    int registeredCount() const;
    int overlapCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
