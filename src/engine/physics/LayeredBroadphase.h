#pragma once
// Bullet's broadphase for the trigger world, kept per layer: a proxy's filter
// group is its layer's bit, and only layers whose masks let them meet are
// ever compared, so a layer that ignores itself (bullets) costs nothing
// among its own however many are in flight. Pairs are the proxies whose
// boxes overlap this frame; Bullet's pair cache and dispatcher do the rest.
// Two layers that meet are compared box by box, which suits the few dozen
// colliders a layer holds here; a crowd that meets itself wants a tree.
#include <btBulletCollisionCommon.h>

#include <array>
#include <vector>

namespace engine {

class LayeredBroadphase : public btBroadphaseInterface {
public:
    static constexpr int kLayerCount = 32;

    LayeredBroadphase() = default;
    ~LayeredBroadphase() override;
    LayeredBroadphase(const LayeredBroadphase&) = delete;
    LayeredBroadphase& operator=(const LayeredBroadphase&) = delete;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    // Every proxy whose box, grown by the given box, the ray passes.
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return &pairs_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return &pairs_; }
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void printStats() override {}

    // Calls f(proxy) for each proxy of the layers that a proxy with this group and mask may meet.
    template <class F>
    void ForEachMeeting(int group, int mask, F&& f) const {
        for (int l = 0; l < kLayerCount; ++l) {
            if (Meet(group, mask, Bit(l), layers_[static_cast<size_t>(l)].masks)) {
                for (btBroadphaseProxy* p : layers_[static_cast<size_t>(l)].proxies) f(p);
            }
        }
    }

private:
    struct Layer {
        std::vector<btBroadphaseProxy*> proxies;
        int masks = 0;  // every mask its proxies carry, together
    };
    static int Bit(int layer) { return static_cast<int>(1u << layer); }
    static bool Meet(int groupA, int maskA, int groupB, int maskB) { return (groupA & maskB) && (groupB & maskA); }
    static int LayerOf(int group);
    void RefreshMasks(Layer& layer);

    std::array<Layer, kLayerCount> layers_;
    btHashedOverlappingPairCache pairs_;
    int nextId_ = 1;  // the pair cache orders and hashes pairs by it
};

}  // namespace engine
