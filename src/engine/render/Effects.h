#pragma once
// Small render components as plain data: the window backend draws them, the
// null backend only keeps their state.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A particle effect that plays for its duration.
class ParticleSystem : public Component {
public:
    float duration = 1.0f;  // seconds
    // false: plays only when asked; true: also each time its object is switched on.
    bool playOnAwake = false;
    int playCount = 0;

    void OnEnable() override;
    void Play();
    bool IsAlive() const;

private:
    double startedAt_ = -1;
};

// The streak behind a moving object.
class TrailRenderer : public Component {
public:
    Color startColor = Colors::white;
    Color endColor{1, 1, 1, 0};
    float time = 0.15f;  // seconds a point of the trail lives
    float width = 0.2f;
};

// A text in the world (the floating near-miss texts).
class TextMesh : public Component {
public:
    std::string text;
    Color color = Colors::white;
    float characterSize = 1.0f;
};

}  // namespace engine
