/*
 * Judges a ring by its worst moment: the constructor finds each curve's peak factor, OpenSeconds
 * divides the clear angle of the widest gap by the turn speed at that peak, and Accepts compares
 * the result with the limit.
 */
#include "FairWindows.h"

#include <algorithm>
#include <cmath>

#include "game/level/LevelGenerator.h"
#include "scene/SceneValues.h"

namespace glowshot {

FairWindows::FairWindows(float seconds, const std::vector<engine::AnimationCurve>& curves) : seconds_(seconds) {
    for (const engine::AnimationCurve& c : curves) {
        float peak = 0;
        for (int f = 0; f < 600; ++f) peak = std::max(peak, std::abs(c.Evaluate(f / 60.0f)));  // ten seconds: every curve's loop
        peaks_.push_back(peak);
    }
}

float FairWindows::ContactDegrees() {
    using namespace SceneValues;
    return std::atan((enemySize.x / 2 + bulletRadius) / enemyRadius) * 57.29578f;
}

float FairWindows::OpenSeconds(const Level& record) const {
    if (record.enemyPartDegrees.empty() || peaks_.empty()) return 1e9f;
    const size_t c = static_cast<size_t>(std::clamp(record.animationCurveIndex, 0, static_cast<int>(peaks_.size()) - 1));
    const float degreesPerSecond = std::abs(record.turnSpeed) * peaks_[c] * 60;
    // Slots are 18 degrees apart, and g free slots put the enemies on either side g + 1 steps
    // apart. A gap of 2 spans 54 degrees; if contact took 15 on each side, 24 would stay clear, or
    // 0.2 s at 120 degrees a second. A gap narrower than both contacts comes out negative and
    // fails any positive limit while the ring turns.
    const float clear = (LevelGenerator::WidestGap(record.enemyPartDegrees) + 1) * 18.0f - 2 * ContactDegrees();
    return degreesPerSecond > 0 ? clear / degreesPerSecond : 1e9f;
}

bool FairWindows::Accepts(const Level& record) const { return seconds_ <= 0 || OpenSeconds(record) >= seconds_; }

}  // namespace glowshot
