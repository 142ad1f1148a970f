/*
 * Computes a particle's state directly from the play's seed, its index and the age, so ages can be
 * asked for in any order and no step builds on an earlier one. Evaluate turns away particles not
 * yet born or already dead, then draws the other random properties and works out motion, size and
 * colour.
 */
#include "engine/render/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"

namespace engine {

namespace {
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// h = 0 gives red, 1/3 green and 2/3 blue. At h = 0.5, r clamps to 0 while g and b are both 1:
// cyan.
Color Hue(float h) {
    const float r = std::clamp(std::abs(h * 6 - 3) - 1, 0.0f, 1.0f);
    const float g = std::clamp(2 - std::abs(h * 6 - 2), 0.0f, 1.0f);
    const float b = std::clamp(2 - std::abs(h * 6 - 4), 0.0f, 1.0f);
    return {r, g, b, 1};
}
}  // namespace

bool ParticleEmitter::Evaluate(uint32_t seed, int i, float effectDuration, float age, Vector3 origin,
                               Particle& out) const {
    // With count 4 and a duration of 2, births fall at 0, 0.5, 1 and 1.5.
    const float born = overDuration && count > 0 ? effectDuration * static_cast<float>(i) / static_cast<float>(count) : 0;
    const float t = age - born;
    if (t < 0) return false;
    // Each particle has its own short sequence: its draws do not depend on the others'.
    RandomStream r(seed, static_cast<uint64_t>(i) + 1);
    // The draws share one sequence, so adding or reordering them changes how existing seeds look.
    const float life = r.Range(lifeMin, lifeMax);
    if (t >= life) return false;
    const Vector3 main = glm::length(direction) > 0 ? glm::normalize(direction) : Vector3(0, 1, 0);
    Vector3 dir = main + spread * 2.0f * r.insideUnitSphere();
    // From spread 0.5 up the random part can cancel main, and normalizing a zero vector would give
    // NaN.
    dir = glm::length(dir) > 1e-4f ? glm::normalize(dir) : main;
    const float speed = r.Range(speedMin, speedMax);
    const Vector3 start = origin + spawnBox * Vector3(r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f), r.Range(-0.5f, 0.5f));
    const float size = r.Range(sizeMin, sizeMax);
    const float pick = r.value();
    // With drag k the speed falls as e^(-k t); the distance is its integral.
    const float travelled = drag > 0 ? (1 - std::exp(-drag * t)) / drag : t;
    const float slow = drag > 0 ? std::exp(-drag * t) : 1.0f;
    const Vector3 v0 = dir * speed;
    out.position = start + v0 * travelled + 0.5f * gravity * t * t;
    out.velocity = v0 * slow + gravity * t;
    const float k = t / life;
    // Halfway through its life a particle still has 75% of its size but only half its opacity.
    out.size = size * (1 - k * k);
    out.color = randomHue ? Hue(pick) : Mix(colorA, colorB, pick);
    out.color.a *= 1 - k;
    return true;
}

}  // namespace engine
