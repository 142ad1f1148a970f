#pragma once
#include "game/level/SlotList.h"

namespace glowshot {

// One record of the level table: the enemy group of one ring.
struct Level {
    Level(float dif, float ts, int aci, SlotList epd)
        : difficulty(dif), turnSpeed(ts), animationCurveIndex(aci), enemyPartDegrees(epd) {}

    float difficulty;
    float turnSpeed;          // sign gives the turn direction
    int animationCurveIndex;  // 0..30, into the enemy manager's curves
    SlotList enemyPartDegrees;  // one slot (0..19, × 18 degrees) per enemy
};

}  // namespace glowshot
