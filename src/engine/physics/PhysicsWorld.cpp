// Sections: layers and shapes · registering colliders · contacts dispatched · the layer collision matrix
#include "engine/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayeredBroadphase.h"

namespace engine {

namespace {

// A layer outside the matrix is a programmer's mistake.
void CheckLayer(int layer, const std::string& whose) {
    if (layer >= 0 && layer < PhysicsWorld::kLayerCount) return;
    std::fprintf(stderr, "fatal: %s: layer %d is outside 0..%d\n", whose.c_str(), layer, PhysicsWorld::kLayerCount - 1);
    std::abort();
}

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// What the world keeps for one registered collider. Bullet's object points back at it, and the
// contact pairs hold its address, so it lives on the heap and must not move while registered.
struct Body {
    Collider* collider = nullptr;
    uint64_t sequence = 0;  // registration order: contacts that begin together are sent in it
    // Expires with the collider, so live() has to be asked before the raw collider pointer is
    // followed.
    std::weak_ptr<char> life;
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> object;
    // Where the collider stood at the last Sync, the start of this frame's sweep.
    btTransform previous;
    float size = 0;  // smallest half extent: moves beyond it are swept
    int group = 0;   // the layer's bit and the layers it meets, as the broadphase holds them
    int mask = 0;
    bool inWorld = false;
    bool hasPrevious = false;
    bool live() const { return !life.expired(); }
};

// Builds the Bullet shape in world units and sets size, the distance a body may move in a frame
// without being swept. The casts rely on shape() naming the concrete class. Dimensions are read
// only here, so changing a radius or size after registration does not reach the shape.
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
            // Bullet wants the height of the straight part alone: radius 0.5 and height 2 give 1.
            // A height under two radii gives 0, which leaves a sphere.
            return std::make_unique<btCapsuleShape>(cap.radius, std::max(cap.height - 2 * cap.radius, 0.0f));
        }
    }
    return nullptr;
}

using Pair = std::pair<Body*, Body*>;

// One fixed order within a pair makes a-b and b-a equal, so sorting and std::unique can find the
// duplicates.
Pair Ordered(Body* a, Body* b) { return a->sequence < b->sequence ? Pair{a, b} : Pair{b, a}; }

// By registration, never by address: the same play sends the same contacts in the same order.
bool Before(const Pair& x, const Pair& y) {
    if (x.first->sequence != y.first->sequence) return x.first->sequence < y.first->sequence;
    return x.second->sequence < y.second->sequence;
}

// Counts an object as its own ancestor, so two colliders on one object also pass as the same body.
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
    // The swept body's own object is still in the broadphase and would be hit at the start of its
    // path, so it is left out before the usual group and mask check.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != self && ConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        hits->push_back(r.m_hitCollisionObject);
        return m_closestHitFraction;  // keep sweeping past this hit
    }
};

}  // namespace

// The Bullet world and the per-frame contact lists. Member order matters: the world is built from
// the dispatcher, broadphase and configuration, so it comes after them and is destroyed before
// them.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    LayeredBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<Body>> bodies;
    uint64_t registered = 0;
    // Reused every frame, so a warm frame allocates nothing.
    std::vector<Pair> touching, previous, entered;
    std::vector<const btCollisionObject*> hits;
    std::array<uint32_t, kLayerCount> meets;  // per layer, a bit for each layer its colliders meet

    Impl() {
        // Until told otherwise, each layer meets all layers, itself included.
        meets.fill(~0u);
        touching.reserve(256);
        previous.reserve(256);
        entered.reserve(64);
        hits.reserve(64);
    }
    // The bodies are destroyed before the world, as they are declared after it, so their objects
    // have to leave the world while they still exist.
    ~Impl() {
        for (auto& b : bodies) {
            if (b->inWorld) world.removeCollisionObject(b->object.get());
        }
    }

    static Body* BodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

    static int LayerOf(const Collider& c) {
        const int layer = c.gameObject->layer;
        // The range is tested here first so that the message string is built only for a bad layer,
        // not for each collider in each frame.
        if (layer < 0 || layer >= kLayerCount) CheckLayer(layer, "object '" + c.gameObject->name + "'");
        return layer;
    }

    // The offset turns with the object but is not scaled: an object at x = 5 turned half a circle
    // about y, with center (1, 0, 0), puts its collider at x = 4.
    btTransform PlacementOf(const Collider& c) const {
        const Transform& t = c.gameObject->transform;
        const Quaternion rotation = t.rotation();
        return btTransform(ToBt(rotation), ToBt(t.position() + rotation * c.center));
    }

    // Brings the Bullet world in line with the game objects: enabled colliders enter it or move,
    // disabled or dead ones leave it. Runs before both collecting steps, which read the
    // transforms, groups and masks set here.
    void Sync() {
        for (auto& owned : bodies) {
            Body& b = *owned;
            const bool active = b.live() && b.collider->isActiveAndEnabled();
            if (!active) {
                if (b.inWorld) {
                    world.removeCollisionObject(b.object.get());
                    b.inWorld = false;
                }
                // Forgetting the old place makes a collider that is switched on again start where
                // it now stands, instead of sweeping from where it was switched off.
                b.hasPrevious = false;
                continue;
            }
            const btTransform now = PlacementOf(*b.collider);
            // The object still holds last frame's transform here, so this has to come before
            // setWorldTransform. A first frame uses the present place, giving a path of length
            // zero.
            b.previous = b.hasPrevious ? b.object->getWorldTransform() : now;
            b.hasPrevious = true;
            b.object->setWorldTransform(now);
            const int layer = LayerOf(*b.collider);
            const int group = static_cast<int>(1u << layer), mask = static_cast<int>(meets[static_cast<size_t>(layer)]);
            if (b.inWorld && (group != b.group || mask != b.mask)) {
                world.removeCollisionObject(b.object.get());  // the broadphase keeps its pairs otherwise
                b.inWorld = false;
            }
            if (!b.inWorld) {
                world.addCollisionObject(b.object.get(), group, mask);
                b.group = group;
                b.mask = mask;
                b.inWorld = true;
            }
        }
    }

    void Add(Body& a, Body& b) {
        if (!SameBody(a, b)) touching.push_back(Ordered(&a, &b));
    }

    void CollectOverlaps() {
        touching.clear();
        // Refreshes the boxes, the broadphase pairs and the contact manifolds. The sweeps later
        // read those same boxes, so this runs before them.
        world.performDiscreteCollisionDetection();
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int p = 0; p < m->getNumContacts(); ++p) {
                // Bullet also keeps points that are near but still apart, within its contact
                // margin; only a negative distance is real overlap. One such point is enough for
                // the pair.
                if (m->getContactPoint(p).getDistance() < 0) {
                    Add(*BodyOf(m->getBody0()), *BodyOf(m->getBody1()));
                    break;
                }
            }
        }
    }

    // Finds what fast bodies passed between two frames, which the overlap test at the end
    // positions would miss. Others are taken at their present place, and turning without moving
    // starts no sweep.
    void CollectSweeps() {
        for (auto& owned : bodies) {
            Body& b = *owned;
            if (!b.inWorld) continue;
            const btTransform& now = b.object->getWorldTransform();
            // A sphere of radius 0.5 that moved 0.5 is left to the overlap test; one that moved
            // 0.6 is swept.
            if ((now.getOrigin() - b.previous.getOrigin()).length() <= b.size) continue;
            hits.clear();
            AllHits callback(b.object.get(), &hits);
            callback.m_collisionFilterGroup = b.group;
            callback.m_collisionFilterMask = b.mask;
            Sweep(b, now, callback);
            // May repeat a pair already found by overlap or by the other body's sweep;
            // DispatchContacts removes the repeats.
            for (const btCollisionObject* hit : hits) Add(b, *BodyOf(hit));
        }
    }

    // Bullet's convex sweep over the world, asking only the layers this body meets.
    void Sweep(Body& b, const btTransform& to, AllHits& callback) const {
        const btTransform& from = b.previous;
        btVector3 castMin, castMax;
        {
            // The cast shape's box over its turn, as the world's own sweep takes it.
            btVector3 linear, angular;
            // With a time step of 1, the velocities are the whole move and turn of the frame.
            btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
            btTransform turn;
            turn.setIdentity();
            turn.setRotation(from.getRotation());
            // The box is taken about the origin with no linear motion, because the path itself is
            // tested below as a ray from the old centre to the new one.
            b.shape->calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, castMin, castMax);
        }
        broadphase.ForEachMeeting(b.group, b.mask, [&](btBroadphaseProxy* proxy) {
            if (!callback.needsCollision(proxy)) return;
            // Its box grown by the cast shape's must meet the path (the box carries the contact margin).
            const btVector3 low = proxy->m_aabbMin - castMax, high = proxy->m_aabbMax - castMin;
            // The ray may hit anywhere on its full length, 1 being the end of the path.
            btScalar along = 1;
            btVector3 normal;
            if (!btRayAabb(from.getOrigin(), to.getOrigin(), low, high, along, normal)) return;
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            btCollisionWorld::objectQuerySingle(b.shape.get(), from, to, other, other->getCollisionShape(),
                                                other->getWorldTransform(), callback, 0);
        });
    }

    // Asks live() first, as the later tests reach through the collider pointer.
    bool Usable(const Body* b) const { return b->live() && b->inWorld && b->collider->isActiveAndEnabled(); }

    void Send(Body& to, Body& other) {
        GameObject& object = *to.collider->gameObject;
        // Index loop: a handler may add components; it may also switch this object off.
        for (size_t i = 0; i < object.components().size(); ++i) {
            // Asked again before each component, since the handler just run may have disabled or
            // destroyed either side.
            if (!Usable(&to) || !Usable(&other)) return;
            object.components()[i]->OnTriggerEnter(*other.collider);
        }
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Only prepares the body; it enters the Bullet world at the next Sync, if its collider is enabled
// then.
void PhysicsWorld::Register(Collider& collider) {
    auto body = std::make_unique<Body>();
    body->sequence = ++impl_->registered;
    body->collider = &collider;
    body->life = collider.LifeToken();
    body->shape = MakeShape(collider, body->size);
    body->object = std::make_unique<btCollisionObject>();
    body->object->setCollisionShape(body->shape.get());
    body->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet skips a pair when both of its objects are asleep, so these are kept awake.
    body->object->setActivationState(DISABLE_DEACTIVATION);
    body->object->setUserPointer(body.get());
    impl_->bodies.push_back(std::move(body));
}

// Does nothing for a collider that was not registered. The object leaves the world, and its pairs
// leave the previous list, before the body they point to is freed.
void PhysicsWorld::Unregister(Collider& collider) {
    auto& bodies = impl_->bodies;
    auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b->collider == &collider; });
    if (it == bodies.end()) return;
    Body* gone = it->get();
    if (gone->inWorld) impl_->world.removeCollisionObject(gone->object.get());
    std::erase_if(impl_->previous, [&](const Pair& p) { return p.first == gone || p.second == gone; });
    bodies.erase(it);
}

// One frame of contacts: place the bodies, gather overlaps and sweeps, then report the pairs that
// were not there last frame. A lasting contact is reported once, and again only after a frame
// apart.
void PhysicsWorld::DispatchContacts() {
    Impl& s = *impl_;
    s.Sync();
    s.CollectOverlaps();
    s.CollectSweeps();
    // Both std::unique and std::set_difference need this order, and the handlers are called in it.
    std::sort(s.touching.begin(), s.touching.end(), Before);
    s.touching.erase(std::unique(s.touching.begin(), s.touching.end()), s.touching.end());
    s.entered.clear();
    // With pairs 1-2 and 1-3 touching now and 1-2 touching before, only 1-3 is entered.
    std::set_difference(s.touching.begin(), s.touching.end(), s.previous.begin(), s.previous.end(),
                        std::back_inserter(s.entered), Before);
    // Done before any handler runs, so an Unregister from a handler clears its pairs from the list
    // the next frame compares with.
    std::swap(s.previous, s.touching);
    for (const Pair& p : s.entered) {
        if (!s.Usable(p.first) || !s.Usable(p.second)) continue;
        s.Send(*p.first, *p.second);
        // Each side is told about the other. If the first call disables either collider, this one
        // sends nothing.
        s.Send(*p.second, *p.first);
    }
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    CheckLayer(layerA, "IgnoreLayerCollision");
    CheckLayer(layerB, "IgnoreLayerCollision");
    auto set = [&](int row, int column) {
        uint32_t& bits = impl_->meets[static_cast<size_t>(row)];
        // Layer 3 is bit 8. Both rows are changed because two layers meet only when each mask
        // holds the other's bit. Bodies already in the world take the new mask at the next Sync.
        if (ignore) bits &= ~(1u << column); else bits |= 1u << column;
    };
    set(layerA, layerB);
    set(layerB, layerA);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    CheckLayer(layerA, "GetIgnoreLayerCollision");
    CheckLayer(layerB, "GetIgnoreLayerCollision");
    // One row is enough, as IgnoreLayerCollision keeps the two alike.
    return (impl_->meets[static_cast<size_t>(layerA)] & (1u << layerB)) == 0;
}

// Counts disabled colliders too, as they stay registered.
int PhysicsWorld::registeredCount() const { return static_cast<int>(impl_->bodies.size()); }
// The pairs touching at the last DispatchContacts, less those unregistered since.
int PhysicsWorld::overlapCount() const { return static_cast<int>(impl_->previous.size()); }

}  // namespace engine
