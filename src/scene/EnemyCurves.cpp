#include "scene/EnemyCurves.h"
#include "engine/PortableMath.h"

#include <algorithm>
#include <cmath>

#include "game/level/LevelGenerator.h"

namespace glowshot::EnemyCurves {

using engine::AnimationCurve;
using engine::Keyframe;

namespace {
constexpr float kLightest = 0.316f;  // the lightest and heaviest curve weights of the generator
constexpr float kHeaviest = 5.293f;
constexpr float kSlowestMean = 0.8f;  // factor: the lightest curve turns at 0.8 times turnSpeed
constexpr float kFastestMean = 1.7f;  // factor: the heaviest at 1.7 times it
constexpr float kBend = 1.0f;         // the mean climbs with the weight's logarithm to this power
constexpr float kCap = 2.0f;          // no factor passes this
constexpr int kKeysPerPeriod = 8;
}  // namespace

// v runs 0 (lightest weight) to 1 (heaviest) on a logarithmic scale, as the
// weights spread over a factor of seventeen. The mean factor grows with v: a
// faster group leaves a person less time in each gap, which is what makes a
// ring hard, so the sort key's weight orders rings by how hard they are
// (measured in docs/balance.md and docs/enemy-curves.md). The swing stays
// well below the mean, so no group stops or reverses (a group standing on the
// bullet's line only makes the player wait); the heaviest curve peaks at about
// 1.9, so at the table's top speed of 3 degrees a frame a group turns at most
// about 340 degrees a second.
Shape ShapeFor(float weight) {
    const float v = std::clamp(engine::portable::Log(weight / kLightest) / engine::portable::Log(kHeaviest / kLightest), 0.0f, 1.0f);
    const float mean = kSlowestMean + (kFastestMean - kSlowestMean) * engine::portable::Pow(v, kBend);
    const float amplitude = std::min(mean * (0.08f + 0.04f * v), kCap - mean);
    return Shape{mean, amplitude, 6.0f - 3.5f * v};
}

std::vector<AnimationCurve> Build() {
    std::vector<AnimationCurve> curves;
    for (float weight : LevelGenerator::CurveDifficulties()) {
        const Shape s = ShapeFor(weight);
        std::vector<Keyframe> keys;
        for (int k = 0; k <= kKeysPerPeriod; ++k) {
            const float phase = static_cast<float>(k) / kKeysPerPeriod;
            keys.push_back({phase * s.period, s.mean + s.amplitude * engine::portable::Sin(6.2831853f * phase)});
        }
        curves.push_back(AnimationCurve::Smooth(std::move(keys), AnimationCurve::Wrap::Loop));
    }
    return curves;
}

}  // namespace glowshot::EnemyCurves
