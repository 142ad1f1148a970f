#pragma once
// The 31 speed curves of the enemy groups, by curve index.
#include <vector>

#include "engine/AnimationCurve.h"

namespace glowshot::EnemyCurves {

struct Shape {
    float mean;       // the factor the group turns at on average
    float amplitude;  // how far it swings around the mean; above the mean it reverses
    float period;     // seconds of one swing
};

// Shape of curve i: harder weights swing wider and faster.
Shape ShapeFor(float difficultyWeight);
std::vector<engine::AnimationCurve> Build();

}  // namespace glowshot::EnemyCurves
