/*
 * Keeps the trail in a fixed ring: first_ is the slot of the oldest point, count_ says how many
 * follow it, and slots wrap at kMaxPoints.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine {

void TrailRenderer::LateUpdate() { Record(transform().position(), Time::timePrecise()); }

void TrailRenderer::Record(Vector3 position, double now) {
    while (count_ > 0 && now - point(0).time > time) {
        first_ = (first_ + 1) % kMaxPoints;
        --count_;
    }
    // Old points are dropped before this early return, so the trail of an object at rest still
    // dies away.
    if (count_ > 0) {
        Point& newest = points_[static_cast<size_t>((first_ + count_ - 1) % kMaxPoints)];
        if (glm::distance(newest.position, position) < minVertexDistance) return;
    }
    if (count_ == kMaxPoints) {
        first_ = (first_ + 1) % kMaxPoints;
        --count_;
    }
    points_[static_cast<size_t>((first_ + count_) % kMaxPoints)] = Point{position, now};
    ++count_;
}

}  // namespace engine
