#pragma once
#include <vector>

namespace glowshot {

// One record of the level table: the enemy group of one ring.
struct Level {
    Level(float dif, float ts, int aci, std::vector<int> epd)
        : difficulty(dif), turnSpeed(ts), animationCurveIndex(aci), enemyPartDegrees(std::move(epd)) {}

    float difficulty;
    float turnSpeed;          // sign gives the turn direction
    int animationCurveIndex;  // 0..30, into the enemy manager's curves
    std::vector<int> enemyPartDegrees;  // one slot (0..19, × 18 degrees) per enemy
};

}  // namespace glowshot
