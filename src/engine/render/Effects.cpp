/*
 * Records when a particle play began and with which seed, and tells whether its duration has run
 * out.
 */
#include "engine/render/Effects.h"

#include "engine/Random.h"
#include "engine/Time.h"

namespace engine {

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    startedAt_ = Time::timePrecise();
    seed_ = Random::visuals().NextUInt();
    ++playCount;
}

bool ParticleSystem::IsAlive() const {
    // The first test keeps the initial -1 from passing as a start time.
    return startedAt_ >= 0 && Time::timePrecise() < startedAt_ + duration;
}

}  // namespace engine
