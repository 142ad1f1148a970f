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
constexpr int kKeysPerPeriod = 8;
}  // namespace

// u runs 0 (lightest weight) to 1 (heaviest). The factor then stays within
// ±1.3, so at the table's top speed of 3 degrees per frame a group turns at
// most about 230 degrees a second: fast, but a person can still time a gap.
// Weights above about 4.05 swing past zero, so those groups reverse
// (see docs/enemy-curves.md for every curve).
Shape ShapeFor(float weight) {
    const float u = std::clamp((weight - kLightest) / (kHeaviest - kLightest), 0.0f, 1.0f);
    return Shape{1.0f - 0.5f * u, 0.1f + 0.7f * u, 6.0f - 4.0f * u};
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
