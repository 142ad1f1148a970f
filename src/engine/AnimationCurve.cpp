/*
 * Evaluates a curve through timed keys by cubic interpolation between the two keys around a time.
 * The constructor sorts the keys, which the binary search in Evaluate relies on. Smooth fills in
 * the tangents from neighbouring keys before constructing. Times outside the keys are first mapped
 * back into their span by the wrap mode.
 */
#include "engine/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys, Wrap wrap) : keys_(std::move(keys)), wrap_(wrap) {
    std::sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

// Gives each key the slope between its two neighbours: for (0,0), (1,2), (3,4) the middle one gets
// 4 / 3. Without a loop, an end key uses itself as the missing neighbour, so the first gets 2.
// Neighbours are found by index before the sort, so keys are expected in time order.
AnimationCurve AnimationCurve::Smooth(std::vector<Keyframe> keys, Wrap wrap) {
    const size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        float slope = 0;
        if (n >= 2) {
            const bool loop = wrap == Wrap::Loop;
            const size_t last = n - 1;
            // Neighbours; a loop sees across its seam (first and last keys share a value).
            float t0, v0, t1, v1;
            if (i > 0) { t0 = keys[i - 1].time; v0 = keys[i - 1].value; }
            else if (loop && n > 2) { t0 = keys[0].time - (keys[last].time - keys[last - 1].time); v0 = keys[last - 1].value; }
            else { t0 = keys[i].time; v0 = keys[i].value; }
            if (i < last) { t1 = keys[i + 1].time; v1 = keys[i + 1].value; }
            else if (loop && n > 2) { t1 = keys[last].time + (keys[1].time - keys[0].time); v1 = keys[1].value; }
            else { t1 = keys[i].time; v1 = keys[i].value; }
            // Neighbours at the same time give a flat tangent instead of a division by zero.
            slope = t1 > t0 ? (v1 - v0) / (t1 - t0) : 0;
        }
        keys[i].inTangent = keys[i].outTangent = slope;
    }
    return AnimationCurve(std::move(keys), wrap);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (keys_.size() == 1) return keys_[0].value;
    const float start = keys_.front().time, end = keys_.back().time, span = end - start;
    float t = time;
    if (span > 0 && (t < start || t > end)) {
        switch (wrap_) {
            case Wrap::Clamp: t = std::clamp(t, start, end); break;
            // fmod keeps the sign of its first operand, so the span is added and reduced again:
            // -0.5 in a span of 2 becomes 1.5.
            case Wrap::Loop: t = start + std::fmod(std::fmod(t - start, span) + span, span); break;
            case Wrap::PingPong: {
                // One period is there and back: with a span of 2, an offset of 3 is on the way
                // back and maps to 1.
                const float u = std::fmod(std::fmod(t - start, 2 * span) + 2 * span, 2 * span);
                t = start + (u <= span ? u : 2 * span - u);
                break;
            }
        }
    }
    // Finds the first key strictly later than t, so dt below is above zero even when keys share a
    // time. At the last key's time there is none, and its value is returned.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    if (next == keys_.begin()) return keys_.front().value;
    if (next == keys_.end()) return keys_.back().value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    // Cubic Hermite form. Tangents are slopes per unit of time while s runs from 0 to 1, hence the
    // factor dt.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.outTangent + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * dt * b.inTangent;
}

}  // namespace engine
