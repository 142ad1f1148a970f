#include "engine/render/Effects.h"

#include "engine/Time.h"

namespace engine {

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    startedAt_ = Time::timePrecise();
    ++playCount;
}

bool ParticleSystem::IsAlive() const {
    return startedAt_ >= 0 && Time::timePrecise() < startedAt_ + duration;
}

}  // namespace engine
