#pragma once
// A keyframed function of time: cubic Hermite between keys, with the keys'
// tangents, and a wrap mode past the last key.
#include <vector>

namespace engine {

struct Keyframe {
    float time;
    float value;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    enum class Wrap { Clamp, Loop, PingPong };

    AnimationCurve() = default;
    AnimationCurve(std::vector<Keyframe> keys, Wrap wrap = Wrap::Clamp);
    // Keys with smooth (Catmull-Rom) tangents; a Loop curve matches its ends.
    static AnimationCurve Smooth(std::vector<Keyframe> keys, Wrap wrap);

    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    Wrap wrap() const { return wrap_; }

private:
    std::vector<Keyframe> keys_;
    Wrap wrap_ = Wrap::Clamp;
};

}  // namespace engine
