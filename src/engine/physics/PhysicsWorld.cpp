/*
 * Keeps a Bullet body for each registered collider and turns new overlaps into OnTriggerEnter
 * calls. Register and Unregister maintain the list of bodies. DispatchContacts runs the frame's
 * steps in a fixed order: Sync moves the bodies to their objects' places, CollectOverlaps and
 * CollectSweeps fill one list of touching pairs, and pairs that were not in the last frame's list
 * are sent to both sides. Each body's last placement and the last pair list carry over between
 * frames.
 */
#include "engine/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/physics/Collider.h"

namespace engine {

namespace {

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// One collider's side in Bullet. The object points at the shape and is declared after it, so it is
// destroyed first.
struct Body {
    Collider* collider = nullptr;
    // Tells whether the collider still exists; live() has to be asked before the collider pointer
    // is followed.
    std::weak_ptr<char> life;
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> object;
    // Where this frame's sweep starts; Sync sets it.
    btTransform previous;
    float size = 0;  // smallest half extent: moves beyond it are swept
    bool inWorld = false;
    bool hasPrevious = false;
    bool live() const { return !life.expired(); }
};

// Builds the shape from the collider's sizes and writes the sweep threshold to size. It runs once,
// at registration, so a radius or edge length changed later does not reach Bullet. The casts rely
// on shape() naming the collider's real class.
std::unique_ptr<btConvexShape> MakeShape(const Collider& c, float& size) {
    switch (c.shape()) {
        case Collider::Shape::Sphere: {
            const float r = static_cast<const SphereCollider&>(c).radius;
            size = r;
            return std::make_unique<btSphereShape>(r);
        }
        case Collider::Shape::Box: {
            const Vector3 half = static_cast<const BoxCollider&>(c).size * 0.5f;
            size = std::min({half.x, half.y, half.z});
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            box->setMargin(0);
            return box;
        }
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            size = cap.radius;
            // Bullet measures a capsule's height between the cap centres: radius 0.5 and height 2
            // give 1. A height below twice the radius gives 0, which leaves a sphere.
            return std::make_unique<btCapsuleShape>(cap.radius, std::max(cap.height - 2 * cap.radius, 0.0f));
        }
    }
    return nullptr;
}

using Pair = std::pair<Body*, Body*>;

// Puts the lower address first, so A with B and B with A become one pair for sorting and
// comparing.
Pair Ordered(Body* a, Body* b) { return a < b ? Pair{a, b} : Pair{b, a}; }

// The walk starts at the object itself, so two colliders on one object count as related too.
bool IsAncestor(const GameObject* ancestor, const GameObject* of) {
    for (const GameObject* o = of; o; o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

// Colliders of one object tree move as one body and never touch each other.
bool SameBody(const Body& a, const Body& b) {
    const GameObject* x = a.collider->gameObject;
    const GameObject* y = b.collider->gameObject;
    return IsAncestor(x, y) || IsAncestor(y, x);
}

// Collects every object a swept shape passes, not only the nearest.
struct AllHits : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self;
    std::vector<const btCollisionObject*>* hits;
    AllHits(const btCollisionObject* s, std::vector<const btCollisionObject*>* h) : self(s), hits(h) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Leaves out the swept body itself, which already stands at the end of its own path.
        return proxy->m_clientObject != self && ConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        hits->push_back(r.m_hitCollisionObject);
        return m_closestHitFraction;  // keep sweeping past this hit
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    // Held by pointer: pairs and Bullet's user pointers store Body addresses, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<Body>> bodies;
    // Reused every frame, so a warm frame allocates nothing.
    std::vector<Pair> touching, previous, entered;
    std::vector<const btCollisionObject*> hits;

    Impl() {
        touching.reserve(256);
        previous.reserve(256);
        entered.reserve(64);
        hits.reserve(64);
    }
    // The bodies are declared after the world and so destroyed before it; their objects have to
    // leave it first.
    ~Impl() {
        for (auto& b : bodies) {
            if (b->inWorld) world.removeCollisionObject(b->object.get());
        }
    }

    static Body* BodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

    // The centre offset turns with the object: offset (0, 0, 1) on an object at (5, 0, 0) turned
    // 90 degrees about y lands at (6, 0, 0).
    btTransform PlacementOf(const Collider& c) const {
        const Transform& t = c.gameObject->transform;
        const Quaternion rotation = t.rotation();
        return btTransform(ToBt(rotation), ToBt(t.position() + rotation * c.center));
    }

    void Sync() {
        for (auto& owned : bodies) {
            Body& b = *owned;
            const bool active = b.live() && b.collider->isActiveAndEnabled();
            if (!active) {
                if (b.inWorld) {
                    world.removeCollisionObject(b.object.get());
                    b.inWorld = false;
                }
                // Forgets the old place, so a collider switched on again elsewhere is not swept
                // across the gap.
                b.hasPrevious = false;
                continue;
            }
            const btTransform now = PlacementOf(*b.collider);
            // Must read the old transform before it is overwritten below. A body without one gets
            // its current place, which makes a move of zero and no sweep.
            b.previous = b.hasPrevious ? b.object->getWorldTransform() : now;
            b.hasPrevious = true;
            b.object->setWorldTransform(now);
            if (!b.inWorld) {
                world.addCollisionObject(b.object.get());
                b.inWorld = true;
            }
        }
    }

    void Add(Body& a, Body& b) {
        if (!SameBody(a, b)) touching.push_back(Ordered(&a, &b));
    }

    // Has to run before CollectSweeps: it clears the shared list, and the detection call refreshes
    // the bounds that the sweep test searches.
    void CollectOverlaps() {
        touching.clear();
        world.performDiscreteCollisionDetection();
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int p = 0; p < m->getNumContacts(); ++p) {
                // Bullet also keeps points where shapes are merely close; a negative distance
                // means real overlap. One such point settles the pair.
                if (m->getContactPoint(p).getDistance() < 0) {
                    Add(*BodyOf(m->getBody0()), *BodyOf(m->getBody1()));
                    break;
                }
            }
        }
    }

    void CollectSweeps() {
        for (auto& owned : bodies) {
            Body& b = *owned;
            if (!b.inWorld) continue;
            const btTransform& now = b.object->getWorldTransform();
            // A sphere of radius 0.5 that moved 0.4 is left to the overlap test; one that moved 3
            // is swept. Only origins are compared, so turning on the spot never causes a sweep.
            if ((now.getOrigin() - b.previous.getOrigin()).length() <= b.size) continue;
            hits.clear();
            AllHits callback(b.object.get(), &hits);
            world.convexSweepTest(b.shape.get(), b.previous, now, callback);
            for (const btCollisionObject* hit : hits) Add(b, *BodyOf(hit));
        }
    }

    // The order matters: live() guards the collider access at the end.
    bool Usable(const Body* b) const { return b->live() && b->inWorld && b->collider->isActiveAndEnabled(); }

    void Send(Body& to, Body& other) {
        GameObject& object = *to.collider->gameObject;
        // Index loop: a handler may add components; it may also switch this object off.
        for (size_t i = 0; i < object.components().size(); ++i) {
            // Asked again before each component, because the handler just called may have switched
            // off either side; the remaining components then hear nothing.
            if (!Usable(&to) || !Usable(&other)) return;
            object.components()[i]->OnTriggerEnter(*other.collider);
        }
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Only prepares the body; it enters the Bullet world at the next Sync that finds the collider
// active.
void PhysicsWorld::Register(Collider& collider) {
    auto body = std::make_unique<Body>();
    body->collider = &collider;
    body->life = collider.LifeToken();
    body->shape = MakeShape(collider, body->size);
    body->object = std::make_unique<btCollisionObject>();
    body->object->setCollisionShape(body->shape.get());
    body->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet skips pairs in which both objects sleep, so these are kept awake.
    body->object->setActivationState(DISABLE_DEACTIVATION);
    body->object->setUserPointer(body.get());
    impl_->bodies.push_back(std::move(body));
}

void PhysicsWorld::Unregister(Collider& collider) {
    auto& bodies = impl_->bodies;
    auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b->collider == &collider; });
    // A collider that is not in the list is ignored, so a second call does nothing.
    if (it == bodies.end()) return;
    Body* gone = it->get();
    if (gone->inWorld) impl_->world.removeCollisionObject(gone->object.get());
    // A later Body could be allocated at the same address, and a leftover pair would make its
    // first contact look old.
    std::erase_if(impl_->previous, [&](const Pair& p) { return p.first == gone || p.second == gone; });
    bodies.erase(it);
}

void PhysicsWorld::DispatchContacts() {
    Impl& s = *impl_;
    s.Sync();
    s.CollectOverlaps();
    s.CollectSweeps();
    // Sweeps can repeat pairs already found, and both unique and set_difference need sorted input.
    std::sort(s.touching.begin(), s.touching.end());
    s.touching.erase(std::unique(s.touching.begin(), s.touching.end()), s.touching.end());
    s.entered.clear();
    // With A-B stored from last frame and A-B and A-C touching now, only A-C is entered. A pair
    // must be missing for a frame before it can enter again.
    std::set_difference(s.touching.begin(), s.touching.end(), s.previous.begin(), s.previous.end(),
                        std::back_inserter(s.entered));
    // Swapped before any handler runs, so an Unregister made by a handler edits the list that the
    // next frame compares with.
    std::swap(s.previous, s.touching);
    for (const Pair& p : s.entered) {
        // Handlers of earlier pairs may have switched off a collider of this one.
        if (!s.Usable(p.first) || !s.Usable(p.second)) continue;
        s.Send(*p.first, *p.second);
        s.Send(*p.second, *p.first);
    }
}

int PhysicsWorld::registeredCount() const { return static_cast<int>(impl_->bodies.size()); }
// Counts the pairs of the latest contact step, swept ones included, less those of colliders
// unregistered since.
int PhysicsWorld::overlapCount() const { return static_cast<int>(impl_->previous.size()); }

}  // namespace engine
