#include "scene/EnemyCurves.h"

#include <algorithm>
#include <cmath>

#include "game/level/LevelGenerator.h"

namespace glowshot::EnemyCurves {

using engine::AnimationCurve;
using engine::Keyframe;

namespace {
constexpr float kLightest = 0.316f;  // the lightest and heaviest curve weights of the generator
constexpr float kHeaviest = 5.293f;
constexpr float kSlowestMean = 0.75f;  // factor: the lightest curve turns at three quarters of turnSpeed
constexpr float kFastestMean = 1.2f;   // factor: the heaviest at 1.2 times it
constexpr int kKeysPerPeriod = 8;
}  // namespace

// u runs 0 (lightest weight) to 1 (heaviest). The mean factor grows with u:
// a faster group sweeps a wider arc while a bullet crosses its plane, which is
// what makes a ring hard, so the sort key's weight orders rings by how hard
// they are (measured in docs/enemy-curves.md). The swing stays well below the
// mean, so no group stops or reverses (a group standing on the bullet's line
// only makes the player wait), and the factor stays below 1.35: at the
// table's top speed of 3 degrees per frame a group turns at most about 240
// degrees a second.
Shape ShapeFor(float weight) {
    const float u = std::clamp((weight - kLightest) / (kHeaviest - kLightest), 0.0f, 1.0f);
    const float mean = kSlowestMean + (kFastestMean - kSlowestMean) * u;
    return Shape{mean, mean * (0.08f + 0.04f * u), 6.0f - 3.5f * u};
}

std::vector<AnimationCurve> Build() {
    std::vector<AnimationCurve> curves;
    for (float weight : LevelGenerator::CurveDifficulties()) {
        const Shape s = ShapeFor(weight);
        std::vector<Keyframe> keys;
        for (int k = 0; k <= kKeysPerPeriod; ++k) {
            const float phase = static_cast<float>(k) / kKeysPerPeriod;
            keys.push_back({phase * s.period, s.mean + s.amplitude * std::sin(6.2831853f * phase)});
        }
        curves.push_back(AnimationCurve::Smooth(std::move(keys), AnimationCurve::Wrap::Loop));
    }
    return curves;
}

}  // namespace glowshot::EnemyCurves
