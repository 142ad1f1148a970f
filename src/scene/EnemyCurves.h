#pragma once
// The 31 speed curves of the enemy groups, by curve index.
#include <vector>

#include "engine/AnimationCurve.h"

namespace glowshot::EnemyCurves {

struct Shape {
    float mean;       // the factor the group turns at on average
    float amplitude;  // how far it swings around the mean; always less than the mean, so it never stops
    float period;     // seconds of one swing
};

// Shape of curve i: a heavier weight turns faster on average and swings wider
// and quicker, so the table's sort key means what it says.
Shape ShapeFor(float difficultyWeight);
std::vector<engine::AnimationCurve> Build();

}  // namespace glowshot::EnemyCurves
