#pragma once
// The queue behind every reuse pool: copies of a template made in batches as
// children of the pool's object, kept inactive, handed out oldest first.
// Pools never shrink and never destroy what they made.
#include <algorithm>
#include <deque>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Template.h"

namespace glowshot {

template <class T>
class PoolQueue {
public:
    PoolQueue(engine::Template prefab, int batch, engine::Vector3 madeAt)
        : prefab_(std::move(prefab)), batch_(batch), madeAt_(madeAt) {}

    void Grow(engine::GameObject& owner) {
        for (int i = 0; i < batch_; ++i) {
            engine::GameObject& copy = owner.scene().Instantiate(prefab_, madeAt_, engine::kIdentity, &owner);
            ++created_;
            Add(copy.GetComponent<T>());
        }
    }

    // Deactivates it and queues it; an item returned twice is queued once,
    // or it would be handed out to two places at once.
    void Add(T* item) {
        if (!item) return;
        item->gameObject->SetActive(false);
        if (std::find(queue_.begin(), queue_.end(), item) != queue_.end()) return;
        queue_.push_back(item);
    }

    // The oldest item, still inactive: the caller places and activates it.
    T* Take(engine::GameObject& owner) {
        if (queue_.empty()) Grow(owner);
        T* item = queue_.front();
        queue_.pop_front();
        return item;
    }

    const engine::Template& prefab() const { return prefab_; }
    int pooled() const { return static_cast<int>(queue_.size()); }
    int created() const { return created_; }

private:
    engine::Template prefab_;
    int batch_;
    engine::Vector3 madeAt_;
    std::deque<T*> queue_;
    int created_ = 0;
};

}  // namespace glowshot
