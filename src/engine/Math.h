#pragma once
// Vectors, quaternions and colours as the game sees them. Euler angles are in
// degrees and applied z, then x, then y (each about the world axes).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vector3 = glm::vec3;
using Quaternion = glm::quat;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

// An axis-aligned rectangle; x and y are its top-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

namespace Colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
}  // namespace Colors

inline const Quaternion kIdentity{1, 0, 0, 0};

// A turn about a unit axis, the same on every platform (engine/PortableMath.h).
Quaternion AngleAxis(float radians, Vector3 axis);
Quaternion EulerToQuaternion(Vector3 degrees);
// Read back in 0..360 on every axis.
Vector3 QuaternionToEuler(const Quaternion& q);
// Angle to [0, 360).
float WrapDegrees(float degrees);
// Signed shortest difference to - from, in (-180, 180].
float DeltaDegrees(float from, float to);
// Unity-style normalised linear interpolation, t clamped to [0, 1].
Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float t);
// Angle between two rotations in degrees.
float AngleBetween(const Quaternion& a, const Quaternion& b);

}  // namespace engine
