/*
 * Converts rotations between Euler degrees and quaternions, wraps and compares angles, and blends
 * rotations. EulerToQuaternion and QuaternionToEuler must assume the same axis order, or a
 * rotation would not survive the round trip.
 */
#include "engine/Math.h"
#include "engine/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;
}  // namespace

Quaternion AngleAxis(float radians, Vector3 axis) {
    const float half = radians * 0.5f;
    return Quaternion(portable::Cos(half), axis * portable::Sin(half));
}

Quaternion EulerToQuaternion(Vector3 d) {
    const Quaternion qx = AngleAxis(d.x * kDegToRad, Vector3(1, 0, 0));
    const Quaternion qy = AngleAxis(d.y * kDegToRad, Vector3(0, 1, 0));
    const Quaternion qz = AngleAxis(d.z * kDegToRad, Vector3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

float WrapDegrees(float degrees) {
    float w = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input: -90 stays -90 and becomes 270 here.
    if (w < 0) w += 360.0f;
    // fmod of a tiny negative can round up to exactly 360
    if (w >= 360.0f) w -= 360.0f;
    return w;
}

float DeltaDegrees(float from, float to) {
    float d = WrapDegrees(to - from);
    // From 350 to 10 the wrapped difference is 20; from 10 to 350 it is 340, which becomes -20.
    // Exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

Vector3 QuaternionToEuler(const Quaternion& q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float r12 = m[2][1];
    float x, y, z;
    // r12 is -sin(x). Near ±1 cos(x) vanishes, and with it both arguments of the Atan2 calls for y
    // and z.
    if (std::abs(r12) < 0.99999f) {
        x = portable::Asin(std::clamp(-r12, -1.0f, 1.0f));
        y = portable::Atan2(m[2][0], m[2][2]);
        z = portable::Atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: x is ±90, fold the z turn into y.
        x = r12 < 0 ? 1.5707963267948966f : -1.5707963267948966f;
        y = portable::Atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {WrapDegrees(x * kRadToDeg), WrapDegrees(y * kRadToDeg), WrapDegrees(z * kRadToDeg)};
}

Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation, so flipping the sign blends along the shorter way.
    Quaternion end = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(Quaternion(a.w + (end.w - a.w) * t, a.x + (end.x - a.x) * t,
                                     a.y + (end.y - a.y) * t, a.z + (end.z - a.z) * t));
}

float AngleBetween(const Quaternion& a, const Quaternion& b) {
    // The absolute value makes q and -q compare as equal; the cap keeps rounding from pushing Acos
    // out of its domain.
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * portable::Acos(d) * kRadToDeg;
}

}  // namespace engine
