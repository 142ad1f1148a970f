#pragma once
// The streak behind a moving object: after each frame's motion it records
// where its object is, with the game time, and forgets points older than
// `time`. Switching the object on starts an empty trail, so a pooled bullet
// shown again at the rifle draws no streak from where it was put away.
#include <array>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class TrailRenderer : public Component {
public:
    static constexpr int kMaxPoints = 48;  // a fifth of a second at 240 frames a second; older points go first

    struct Point {
        Vector3 position;
        double time = 0;  // game seconds when recorded
    };

    Color startColor = Colors::white;  // at the object
    Color endColor{1, 1, 1, 0};        // at the oldest point
    float time = 0.15f;                // seconds a point of the trail lives
    float width = 0.2f;                // world units at the object, narrowing to endWidth
    float endWidth = 0;
    float minVertexDistance = 0.05f;   // world units the object moves before a new point

    void OnEnable() override { Clear(); }
    void LateUpdate() override;

    void Clear() { count_ = 0; }
    int pointCount() const { return count_; }
    // Oldest first.
    const Point& point(int i) const { return points_[static_cast<size_t>((first_ + i) % kMaxPoints)]; }

    // Records the position at the given time and drops the points that are too old.
    void Record(Vector3 position, double now);

private:
    std::array<Point, kMaxPoints> points_{};
    int first_ = 0;
    int count_ = 0;
};

}  // namespace engine
