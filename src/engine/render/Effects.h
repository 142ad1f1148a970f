#pragma once
// Small render components as plain data: the window backend draws them, the
// null backend only keeps their state.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/TrailRenderer.h"

namespace engine {

// A particle effect that plays for its duration.
class ParticleSystem : public Component {
public:
    float duration = 1.0f;  // seconds
    // false: plays only when asked; true: also each time its object is switched on.
    bool playOnAwake = false;
    int playCount = 0;
    ParticleEmitter emitter;  // what a play throws out (drawn only, never read by the game)

    void OnEnable() override;
    void Play();
    bool IsAlive() const;
    // Game time of the latest play (negative before the first) and its seed.
    double startedAt() const { return startedAt_; }
    uint32_t seed() const { return seed_; }

private:
    double startedAt_ = -1;
    uint32_t seed_ = 0;
};

// A text in the world (the floating near-miss texts).
class TextMesh : public Component {
public:
    std::string text;
    Color color = Colors::white;
    float characterSize = 1.0f;
};

}  // namespace engine
