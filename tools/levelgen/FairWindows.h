#pragma once
// The level generator's post-filter: a ring must give a person a window.
// Its widest run of free slots has to leave the bullet's path clear for a
// while even when its group turns at its fastest; a ring that does not (an
// evenly spaced group with gaps of two slots turning fast, say) is one where
// a careful player waits and never gets a shot through, so it is drawn again.
#include <vector>

#include "engine/AnimationCurve.h"
#include "game/level/Level.h"

namespace glowshot {

class FairWindows {
public:
    // `seconds`: the least time the widest gap must keep the path clear; 0 accepts every ring.
    FairWindows(float seconds, const std::vector<engine::AnimationCurve>& curves);

    bool Accepts(const Level& record) const;
    // How long the widest gap keeps the bullet's path clear at the group's fastest turn.
    float OpenSeconds(const Level& record) const;

    // An enemy this close to the bullet's path, in degrees round the group, touches it.
    static float ContactDegrees();

private:
    float seconds_;
    std::vector<float> peaks_;  // each curve's largest factor
};

}  // namespace glowshot
