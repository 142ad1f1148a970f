/*
 * Files each proxy under the layer its filter group names and finds overlaps by comparing boxes,
 * list against list. Moving a proxy only stores its new box; the pairs catch up when
 * calculateOverlappingPairs runs, which first drops pairs that came apart and then adds new ones
 * to the cache. The union of masks kept per layer lets whole layer pairs be skipped, so it has to
 * cover each mask in that layer's list. Proxies are owned here, from createProxy until
 * destroyProxy or the destructor.
 */
#include "engine/physics/LayeredBroadphase.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace engine {

LayeredBroadphase::~LayeredBroadphase() {
    for (Layer& layer : layers_) {
        for (btBroadphaseProxy* p : layer.proxies) delete p;
    }
}

// The lowest set bit picks the layer: group 8 gives layer 3. A group of 0 goes to layer 0, since
// counting its zeros would give 32, one past the last layer.
int LayeredBroadphase::LayerOf(int group) {
    return group ? std::countr_zero(static_cast<uint32_t>(group)) : 0;
}

// Rebuilt from the list because a leaving proxy's bits cannot simply be cleared: another proxy of
// the layer may carry them too.
void LayeredBroadphase::RefreshMasks(Layer& layer) {
    layer.masks = 0;
    for (const btBroadphaseProxy* p : layer.proxies) layer.masks |= p->m_collisionFilterMask;
}

btBroadphaseProxy* LayeredBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                                  void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                  btDispatcher* /*dispatcher*/) {
    auto* proxy = new btBroadphaseProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->m_uniqueId = nextId_++;
    Layer& layer = layers_[static_cast<size_t>(LayerOf(collisionFilterGroup))];
    layer.proxies.push_back(proxy);
    layer.masks |= collisionFilterMask;
    return proxy;
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    // The cache holds pointers to the proxy, so its pairs go before it is deleted.
    pairs_.removeOverlappingPairsContainingProxy(proxy, dispatcher);
    Layer& layer = layers_[static_cast<size_t>(LayerOf(proxy->m_collisionFilterGroup))];
    std::erase(layer.proxies, proxy);
    RefreshMasks(layer);
    delete proxy;
}

void LayeredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* /*dispatcher*/) {
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
}

void LayeredBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void LayeredBroadphase::rayTest(const btVector3& rayFrom, const btVector3& /*rayTo*/, btBroadphaseRayCallback& rayCallback,
                                const btVector3& aabbMin, const btVector3& aabbMax) {
    for (Layer& layer : layers_) {
        for (btBroadphaseProxy* p : layer.proxies) {
            // Growing the target box lets a thin ray stand for a moving box: on one axis, a proxy
            // at 4..6 and a given box of -1..1 make 3..7.
            const btVector3 bounds[2] = {p->m_aabbMin - aabbMax, p->m_aabbMax - aabbMin};
            btScalar enter = 0;
            if (!btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, enter, 0,
                            rayCallback.m_lambda_max)) {
                continue;
            }
            // A false from the callback ends the whole test, not just this layer.
            if (!rayCallback.process(p)) return;
        }
    }
}

void LayeredBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
    for (Layer& layer : layers_) {
        for (btBroadphaseProxy* p : layer.proxies) {
            if (TestAabbAgainstAabb2(aabbMin, aabbMax, p->m_aabbMin, p->m_aabbMax) && !callback.process(p)) return;
        }
    }
}

void LayeredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // Pairs whose boxes came apart go first (with their contact manifolds).
    struct Apart : btOverlapCallback {
        bool processOverlap(btBroadphasePair& pair) override {
            // True tells the cache to remove the pair.
            return !TestAabbAgainstAabb2(pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax, pair.m_pProxy1->m_aabbMin,
                                         pair.m_pProxy1->m_aabbMax);
        }
    } apart;
    pairs_.processAllOverlappingPairs(&apart, dispatcher);
    for (int a = 0; a < kLayerCount; ++a) {
        const Layer& la = layers_[static_cast<size_t>(a)];
        if (la.proxies.empty()) continue;
        // Starting at a visits each pair of layers once; within one layer, j starts at i + 1 for
        // the same reason and to keep a proxy from meeting itself.
        for (int b = a; b < kLayerCount; ++b) {
            const Layer& lb = layers_[static_cast<size_t>(b)];
            if (lb.proxies.empty() || !Meet(Bit(a), la.masks, Bit(b), lb.masks)) continue;
            for (size_t i = 0; i < la.proxies.size(); ++i) {
                btBroadphaseProxy* p = la.proxies[i];
                for (size_t j = a == b ? i + 1 : 0; j < lb.proxies.size(); ++j) {
                    btBroadphaseProxy* q = lb.proxies[j];
                    if (TestAabbAgainstAabb2(p->m_aabbMin, p->m_aabbMax, q->m_aabbMin, q->m_aabbMax)) {
                        pairs_.addOverlappingPair(p, q);  // its filter check, and nothing if already there
                    }
                }
            }
        }
    }
}

void LayeredBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    // The layers have no bounds of their own, so the widest box is reported.
    aabbMin.setValue(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    aabbMax.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
}

}  // namespace engine
