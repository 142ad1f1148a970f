#pragma once
// "Picket fence" rings: enemies on every second slot all the way round, so
// the widest gap is one slot, turning fast. The clearance a bullet needs is
// wider than the free slot between two enemies, so such a ring passes only by
// the bonus shot or by luck.
#include <string>
#include <vector>

#include "engine/AnimationCurve.h"
#include "game/level/Level.h"

namespace glowshot::balance {

struct FenceCounter {
    float fastDegreesPerFrame = 2.5f;  // mean turn at or above this counts as fast (150 degrees a second)

    // The mean of |curve| over its first minute, the factor the group turns at on average.
    static float MeanFactor(const engine::AnimationCurve& curve);
    bool IsPicketFence(const Level& record, const std::vector<engine::AnimationCurve>& curves) const;
    // One line per level that plays a picket fence ring, with the count of its rings,
    // then a line per block of a hundred levels.
    std::string Report(const std::vector<Level>& table, const std::vector<engine::AnimationCurve>& curves) const;
};

}  // namespace glowshot::balance
